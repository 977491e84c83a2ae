#!/usr/bin/env bash
# deskcar driven by the virtual phone through a real pseudo-terminal, under a private X server
# (Xvfb, -noreset) with a known desktop background, in private runtime and configuration
# folders; clicked with xdotool, watched through screenshots and the phone's JSON-lines log.
#
# Scenarios, one per run:
#   handshake        after "Go !!" the phone receives exactly the three handshake commands, each
#                    ended by its CR, 2.0, 2.5 and 3.5 s after the click (never early, at most 400 ms late); the
#                    selector shows until the third and is gone after it; "Exit" ends deskcar
#                    with status 0.
#   drive-paced      a route with the three speed keys, forward (1), reverse (4) and both turns
#   drive-burst      (2, 3): the phone receives each speed command, and after each leg the car
#                    is found in a screenshot at a position and heading the leg can reach with
#                    its keys held for as long as they were (phone_find_car); paced output (the
#                    report in pieces at 9600 baud) and burst output (whole reports) alike;
#                    the phone's quitting at the end is told in a box.
#   phone-vanishes   the phone is killed (SIGKILL) while 1 and 2 are held: the car, driving in
#                    a circle that keeps it on the pane however long it drives, stops at once, one
#                    box says that the phone on COM1 hung up (pixel for pixel, the box for that
#                    text), little CPU is used, and the selector comes back; the phone started
#                    again, "Go !!" runs the whole handshake again and the car drives (in a
#                    circle, its keys held until deskcar is ended); then
#                    SIGTERM ends deskcar through its ordinary close (status 0), and a new
#                    deskcar connects to the same phone at once.
#   phone-vanishes-chinese
#                    a Chinese user's deskcar: the phone killed while 1 is held, the one box
#                    says in Chinese that the phone on COM1 hung up (pixel for pixel, the box for
#                    that text, and not the English one).
#   off-pane         the car driven off the top of the pane: an amber marker at the edge
#                    points to it; driven back, the marker is gone;
#   unopenable-port  COM5 mapped to a device that does not exist: a message box opens that
#                    shows, pixel for pixel, the box deskcar's toolkit draws for the text that
#                    names COM5 and the device; Return closes it; Return held for 2 s on the
#                    next such box shows no other box; the selector still works and COM1 then
#                    connects.
#
# Usage: phone_e2e.sh SCENARIO deskcar deskcar-phone phone_find_car phone_message_box [KEEP]
# KEEP: a folder that receives the screenshots and logs.
set -euo pipefail

scenario=$1
deskcar=$2
phone=$3
find_car=$4
message_box=$5
keep=${6:-}

# shellcheck source=tests/e2e/lib/x11.sh
source "$(dirname "$0")/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
# shellcheck source=tests/e2e/lib/phone.sh
source "$(dirname "$0")/lib/phone.sh"

keep_artefacts "$keep"

start_desktop 1280x1024
mkdir -m 700 "$XDG_CONFIG_HOME/deskcar" "$XDG_CONFIG_HOME/deskcar/ports"

# phone_find_car on a screenshot (lib/phone.sh).
locate_car() { "$find_car" "$@"; }

handshakes_are() { test "$(commands | grep -cxF -- "$cmer")" == "$1"; }
screen_changes() { # two screenshots 0.3 s apart differ
    shot "$work/change-1.png"
    sleep 0.3
    shot "$work/change-2.png"
    not same_picture "$work/change-1.png" "$work/change-2.png"
}

# CPU time the process used over SECONDS, in percent of one core.
cpu_percent() { # PID SECONDS
    local hz a b
    hz=$(getconf CLK_TCK)
    a=$(awk '{print $14 + $15}' "/proc/$1/stat")
    sleep "$2"
    b=$(awk '{print $14 + $15}' "/proc/$1/stat")
    echo $(((b - a) * 100 / (hz * $2)))
}

# --- The scenarios ----------------------------------------------------------------------

handshake() {
    echo "expect AT+CMER=3,2 $handshake_wait_ms" >"$work/script.txt"
    start_phone "$work/script.txt"
    start_deskcar
    pick_port 0
    shot "$work/1-com1-picked.png"
    click_go
    echo "xdotool clicked and returned in $click_took_ms ms"
    sleep 1
    shot "$work/2-connecting.png"
    check "the selector shows while connecting" \
        not same_area "$work/2-connecting.png" "$work/background.png" $selector_area
    check "the third command arrives" wait_for 30 has_command "$cmer"
    sleep 0.5
    shot "$work/3-driving.png"
    # Nothing more comes unless a key is pressed.
    sleep 1

    check_handshake_commands
    check "the selector is gone after the third command" \
        same_area "$work/3-driving.png" "$work/background.png" $selector_area
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

# How far apart two headings are, in angle indices, the short way round.
heading_off() { # A B
    local d=$(((($1 - $2) % 360 + 360) % 360))
    echo $((d > 180 ? 360 - d : d))
}

drive() { # phone options
    drive_route "$work/route.txt"
    connect_and_handshake "$work/route.txt" "$@"
    shoot_legs 4

    # The replay that says which places are reachable is the program's own car code; the
    # checks beside it say, whatever that code says, which way the keys took the car on
    # screen, and leave how far to the replay. A late drive timer skips ticks, each 5 degrees
    # of a turn: under load a 360 ms turn at speed 3 came out 65 degrees for 90 (5 of its 18
    # ticks skipped), so a heading is held to within 40 degrees of the nominal.
    car_x=512 car_y=384 car_heading=0
    car_after_leg 1 "after the handshake the car stands at 512,384 pointing up"
    car_after_leg 2 "speed 1, 4 held 360 ms: the car reversed about 6 steps" 1:0:6
    check "reversing took it straight down the screen, still pointing up" \
        test $((car_x == 512 && car_y > 400 && car_heading % 360 == 0)) == 1
    local x2=$car_x y2=$car_y
    car_after_leg 3 "speed 2, 1 held with 2, then 3: the car drove an S towards the upper left" \
        -1:0:5 -1:-5:9 -1:0:5 -1:5:9 -1:0:3
    check "the S took it up and to the left, and pointing about up again" \
        test $((car_x < x2 - 40 && car_y < y2 - 150 && $(heading_off "$car_heading" 0) <= 40)) == 1
    local x3=$car_x y3=$car_y
    car_after_leg 4 "speed 3, 4 held, with 3 for a while: the car reversed in a curve" \
        1:0:10 1:5:18 1:0:10
    check "reversing while turning with 3 left it pointing about left, further right and down" \
        test $((car_x > x3 + 100 && car_y > y3 + 100 && $(heading_off "$car_heading" 90) <= 40)) == 1
    check_route_end
    # The phone gone, its port hangs up: deskcar says so.
    check "the phone's going is told in a box" wait_for 30 box_open
    close_box || true
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

# The text deskcar shows when the phone's end of the line hangs up.
hung_up_text="The phone on COM1 hung up: the cable was pulled, the Bluetooth link dropped, or \
the phone was switched off. Check the connection. Then press \"Go !!\" to connect again."

phone_vanishes() {
    # 1 and 2 held drive the car in a circle about 230 pixels across, so that it stays on the
    # pane (where a screenshot can see it move and stop) however slowly the checks run.
    printf '%s\n' "expect AT+CMER=3,2 $handshake_wait_ms" "hold * 100" "wait 300" "press 1" "press 2" \
        >"$work/script.txt"
    connect_and_handshake "$work/script.txt"
    check "the phone reports 1 pressed" wait_for 30 grep -q '"key":"1","pressed":true' "$log"
    sleep 0.3
    check "the car drives" screen_changes
    kill -9 "$phone_pid"
    wait "$phone_pid" 2>/dev/null || true
    check "a message box opens" wait_for 30 box_open
    sleep 0.3
    shot "$work/lost-1.png"
    sleep 0.5
    shot "$work/lost-2.png"
    check "the car has stopped" same_picture "$work/lost-1.png" "$work/lost-2.png"
    local idle
    idle=$(cpu_percent "$deskcar_pid" 2)
    echo "deskcar's CPU with the box open: $idle % of a core"
    check "its CPU stays low (under 20 % of a core)" test "$idle" -lt 20
    if box_open; then
        shot_box lost-box
        # Only deskcar's box is open: make the reference after closing it.
        close_box || true
        "$message_box" "$hung_up_text" 2>"$work/message-box-stderr.txt" &
        local reference_pid=$!
        pids+=("$reference_pid")
        if wait_for 30 box_open; then
            sleep 0.3
            shot_box lost-reference-box
            close_box || true
        fi
        check "the box says the phone on COM1 hung up, and what to do" \
            same_picture "$work/lost-box.png" "$work/lost-reference-box.png"
    fi
    check "only one box was shown" not box_open
    shot "$work/selector-back.png"
    check "the selector is back" \
        not same_area "$work/selector-back.png" "$work/background.png" $selector_area
    sleep 0.5
    shot "$work/selector-back-2.png"
    check "the car stays where it stopped" \
        same_picture "$work/selector-back.png" "$work/selector-back-2.png"

    # The phone comes back: "Go !!" again runs the whole handshake, and the car drives.
    log=$work/phone-again.log
    # The keys stay held until the next deskcar's handshake, however long the screenshots
    # that must see the car move take on a busy machine; then the phone stays until it is
    # ended, since its going would hang up on that deskcar while it is being looked at.
    printf '%s\n' "expect AT+CMER=3,2 $handshake_wait_ms" "wait 300" "press 1" "press 2" \
        "expect AT+CMER=3,2 60000" "release 2" "release 1" "wait 600000" \
        >"$work/script-again.txt"
    start_phone "$work/script-again.txt"
    pick_port 0
    click_go
    check "the handshake runs again" wait_for 30 has_command "$cmer"
    check "all three commands, once each" \
        test "$(commands)" == "$(printf '%s\n' "$eam" "$eaid" "$cmer")"
    check "the phone reports 1 pressed" wait_for 30 grep -q '"key":"1","pressed":true' "$log"
    sleep 0.2
    check "the car drives again" screen_changes

    # Ended by a signal, deskcar lets the port go: a new one connects to the same phone at once.
    kill -TERM "$deskcar_pid"
    check "SIGTERM ends deskcar" wait_for 30 ended "$deskcar_pid"
    check "through its ordinary close, with status 0" exits_with 0 "$deskcar_pid"
    start_deskcar
    pick_port 0
    click_go
    check "a new deskcar connects to the same phone and runs the handshake" \
        wait_for 30 handshakes_are 2
    check "with no box (the port was not left busy)" not box_open
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
    check "the phone played its script through the second handshake" \
        test "$(events expect_matched | grep -c '"line":5')" == 1
    kill -TERM "$phone_pid"
    check "the phone ends on SIGTERM" wait_for 30 ended "$phone_pid"
    check "with status 0" exits_with 0 "$phone_pid"
}

# What a Chinese user is told when the phone's end of the line hangs up.
hung_up_text_chinese="COM1 上的手機掛斷了：傳輸線被拔出、藍牙連線中斷，或手機已關機。請檢查連線。\
然後按「Go !!」重新連線。"

reference_box() { # NAME TEXT: the box phone_message_box shows for TEXT, in deskcar's language
    env "${deskcar_env[@]}" "$message_box" "$2" 2>"$work/message-box-stderr.txt" &
    pids+=("$!")
    if wait_for 30 box_open; then
        sleep 0.3
        shot_box "$1"
        close_box || true
    fi
}

phone_vanishes_chinese() {
    deskcar_env=(LANGUAGE=zh_TW:zh LANG=zh_TW.UTF-8)
    printf '%s\n' "expect AT+CMER=3,2 $handshake_wait_ms" "hold * 100" "wait 300" "press 1" >"$work/script.txt"
    connect_and_handshake "$work/script.txt"
    check "the phone reports 1 pressed" wait_for 30 grep -q '"key":"1","pressed":true' "$log"
    kill -9 "$phone_pid"
    wait "$phone_pid" 2>/dev/null || true
    check "a message box opens" wait_for 30 box_open
    sleep 0.3
    shot_box lost-box
    close_box || true
    check "only one box was shown" not box_open
    reference_box chinese-box "$hung_up_text_chinese"
    reference_box english-box "$hung_up_text"
    check "the box says in Chinese that the phone on COM1 hung up, and what to do" \
        same_picture "$work/lost-box.png" "$work/chinese-box.png"
    check "and is not the English box" \
        not same_picture "$work/lost-box.png" "$work/english-box.png"
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

unopenable_port() {
    local device=$work/missing-phone
    ln -s "$device" "$XDG_CONFIG_HOME/deskcar/ports/COM5"
    echo "expect AT+CMER=3,2 $handshake_wait_ms" >"$work/script.txt"
    start_phone "$work/script.txt"
    start_deskcar
    pick_port 4
    xdotool mousemove "${go_at[@]}" click 1
    check "a message box opens" wait_for 30 box_open
    sleep 0.3
    shot_box deskcar-box
    check "Return closes it" close_box

    local text="Cannot open COM5 ($device): there is no such device. Check that the phone is \
connected, or map COM5 to its serial device in ~/.config/deskcar/ports."
    "$message_box" "$text" 2>"$work/message-box-stderr.txt" &
    local reference_pid=$!
    pids+=("$reference_pid")
    if wait_for 30 box_open; then
        sleep 0.3
        shot_box reference-box
        close_box || true
    fi
    check "the box shows the text that names COM5 and its device" \
        same_picture "$work/deskcar-box.png" "$work/reference-box.png"

    shot "$work/after-box.png"
    check "the selector is still there" \
        not same_area "$work/after-box.png" "$work/background.png" $selector_area

    # Enter held on the box: its press closes it, and the keyboard's repeats, which reach the
    # selector, go nowhere. Each box is a window of its own: count the ones seen. A window
    # manager gives the focus back to deskcar's window as the box closes, as on a desktop.
    if command -v openbox >/dev/null; then
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        pids+=($!)
        sleep 1
    fi
    click_go
    check "\"Go !!\" on COM5 again opens a box" wait_for 30 box_open
    sleep 0.3
    local first seen=() id
    first=$(box_window)
    seen+=("$first")
    xdotool windowfocus --sync "$first" keydown Return
    local until=$((SECONDS + 2))
    while ((SECONDS < until)); do
        id=$(box_window)
        if [[ -n $id && " ${seen[*]} " != *" $id "* ]]; then
            seen+=("$id")
        fi
        sleep 0.05
    done
    xdotool keyup Return
    echo "boxes seen while Enter was held: ${#seen[@]}"
    check "Enter held for 2 s shows one box" test "${#seen[@]}" -eq 1
    check "and none is open after it" not box_open
    pick_port 0
    click_go
    check "then COM1 connects and the handshake runs" wait_for 30 has_command "$cmer"
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

# The car driven off the top of the pane and back: while it is wholly off, an amber marker at
# the top edge points up to it, and nothing else differs from the desktop below the legend;
# back on the pane, the marker is gone.
off_pane() {
    # Speed 3: 1 held for 2 s takes the car about 1000 pixels up, off the pane by about 600
    # (it is off once it has gone 444); 4 held for 1.6 s brings it about 800 back. A busy
    # machine's late ticks shorten both alike.
    printf '%s\n' "expect AT+CMER=3,2 $handshake_wait_ms" "hold # 100" "wait 300" "hold 1 2000" \
        "wait 3000" "hold 4 1600" "wait 60000" >"$work/script.txt"
    connect_and_handshake "$work/script.txt"
    check "the phone lets 1 go" wait_for 30 grep -q '"key":"1","pressed":false' "$log"
    sleep 0.5
    shot "$work/off-pane.png"
    check "off the pane, an amber marker at the top edge above the car's column" \
        test "$(count_colour "$work/off-pane.png" 60x40+482+0 ffe000)" -gt 50
    check "and nothing else below the legend differs from the desktop" \
        same_area "$work/off-pane.png" "$work/background.png" 1280x900+0+124
    check "the phone lets 4 go" wait_for 30 grep -q '"key":"4","pressed":false' "$log"
    sleep 0.5
    shot "$work/back.png"
    check "back on the pane the car shows" \
        not same_area "$work/back.png" "$work/background.png" 200x1024+412+0
    check "and the marker is gone" test "$(count_colour "$work/back.png" 1280x40+0+0 ffe000)" -eq 0
    check "beside the car the pane is the desktop, pixel for pixel" \
        same_area "$work/back.png" "$work/background.png" 640x1024+640+0
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

case $scenario in
handshake) handshake ;;
off-pane) off_pane ;;
drive-paced) drive ;;
drive-burst) drive --burst ;;
phone-vanishes) phone_vanishes ;;
phone-vanishes-chinese) phone_vanishes_chinese ;;
unopenable-port) unopenable_port ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
finish
