#!/usr/bin/env bash
# deskcar.exe under Wine driven by the virtual phone (deskcar-phone, a Linux program) over a
# COM port that Wine maps onto the phone's pseudo-terminal, on a private X server (Xvfb,
# -noreset) with a known desktop background; clicked with xdotool, watched through screenshots
# and the phone's JSON-lines log.
#
# Scenarios, one per run:
#   handshake        after "Go !!" the phone receives exactly the three handshake commands, each
#                    ended by its CR, 2.0, 2.5 and 3.5 s after the click (never early, at most 400 ms late); the
#                    selector is gone after the third; "Exit" ends deskcar with status 0.
#   drive            a route with the three speed keys, forward, reverse and both turns: each
#                    speed command reaches the phone, and after each leg the car is found in a
#                    screenshot where the leg's keys can take it (phone_find_car); when the
#                    phone's script ends its pseudo-terminal hangs up, and deskcar says that the
#                    phone on COM1 hung up.
#   unopenable-port  COM5 has no device: a message box says so and names the port; Return
#                    closes it; the selector still works and COM1 then connects.
#
# Usage: phone_e2e.sh SCENARIO deskcar.exe phone_find_car.exe box_text.exe
# DESKCAR_PHONE names deskcar-phone (run.sh sets it); without it the test is skipped (77).
set -euo pipefail

scenario=$1
deskcar=$2
find_car=$3
box_text=$4
here=$(dirname "$0")

source "$here/../lib/x11.sh"
need_tools Xvfb xdotool xwininfo
if [[ -z ${DESKCAR_PHONE:-} || ! -x ${DESKCAR_PHONE} ]]; then
    echo "skipped: DESKCAR_PHONE names no deskcar-phone (the Linux build's virtual phone)"
    exit 77
fi
phone=$DESKCAR_PHONE
start_work
source "$here/../../wine/lib/wine.sh"
save_artefacts() { # into DESKCAR_E2E_KEEP, when it names a folder
    if [[ -n ${DESKCAR_E2E_KEEP:-} ]]; then
        mkdir -p "$DESKCAR_E2E_KEEP"
        cp "$work"/*.png "$work"/*.log "$work"/*.txt "$DESKCAR_E2E_KEEP"/ 2>/dev/null || true
    fi
}
trap 'save_artefacts; stop_wine_session; cleanup' EXIT
# Every wait below only guards against a hang. Under Wine on a busy machine starting a program
# alone can take tens of seconds, and each step here starts one (deskcar, reg, box_text).
hang_s=120
# shellcheck source=tests/e2e/lib/phone.sh
source "$here/../lib/phone.sh"

start_x 1280x1024
start_wine_session
make_background 1280x1024 "$work/background.png"
check "the X server shows the known background" set_background "$work/background.png"

export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
chmod 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
dosdevices=$WINEPREFIX/dosdevices

# The phone publishes its pseudo-terminal as COM1 for Linux programs; Wine's COM1 is made to
# lead to the same device. Wine makes its COM links anew when a session starts, from the
# serial ports it finds and the overrides in its registry: the override is set (which starts
# the session) and then the link.
phone_started() {
    local device
    device=$(readlink -f "$XDG_RUNTIME_DIR/deskcar/ports/COM1")
    wine_run reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$device" /f >/dev/null 2>&1
    ln -sfn "$device" "$dosdevices/com1"
}

start_deskcar() {
    wine_run "$deskcar" >"$work/deskcar-stdout.txt" 2>"$work/deskcar-stderr.txt" &
    deskcar_pid=$!
    pids+=("$deskcar_pid")
    wait_for "$hang_s" window_viewable deskcar
    sleep 0.5
}

starts_with() { [[ $1 == "$2"* ]]; }
# Return on the box; then, under Wine with no window manager, a click on the bare pane gives the
# main window back the activation that the first click after a modal box would only restore.
close_box() {
    xdotool windowfocus --sync "$(box_window)" key Return || true
    wait_for "$hang_s" not box_open || return 1
    xdotool mousemove 900 900 click 1
    sleep 0.3
}

# phone_find_car, a Windows program, on a screenshot (lib/phone.sh).
locate_car() { # PPM, then its arguments
    local ppm=$1
    shift
    wine_run "$find_car" "$(windows_path "$ppm")" "$@" | tr -d '\r'
}

handshake() {
    echo "expect AT+CMER=3,2 $handshake_wait_ms" >"$work/script.txt"
    start_phone "$work/script.txt"
    start_deskcar
    pick_port 0
    click_go
    check "the third command arrives" wait_for "$hang_s" has_command "$cmer"
    sleep 0.5
    shot "$work/driving.png"
    sleep 1
    check_handshake_commands
    check "the selector is gone after the third command" \
        same_area "$work/driving.png" "$work/background.png" $selector_area
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

drive() {
    drive_route "$work/route.txt"
    connect_and_handshake "$work/route.txt"
    shoot_legs 4
    car_x=512 car_y=384 car_heading=0
    car_after_leg 1 "after the handshake the car stands at 512,384 pointing up"
    car_after_leg 2 "speed 1, 4 held 360 ms: the car reversed about 6 steps" 1:0:6
    car_after_leg 3 "speed 2, 1 held with 2, then 3: the car drove an S towards the upper left" \
        -1:0:5 -1:-5:9 -1:0:5 -1:5:9 -1:0:3
    car_after_leg 4 "speed 3, 4 held, with 3 for a while: the car reversed in a curve" \
        1:0:10 1:5:18 1:0:10
    check_route_end
    # The phone gone, its pseudo-terminal hangs up, which Wine's COM port reports as the
    # device being gone: deskcar says so.
    check "the phone's going is told in a box" wait_for "$hang_s" box_open
    local text
    text=$(wine_run "$box_text" "$hang_s" | tr -d '\r') || true
    echo "the box says: $text"
    check "it says that the phone on COM1 hung up" starts_with "$text" "The phone on COM1 hung up"
    close_box
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}


unopenable_port() {
    rm -f "$dosdevices/com5"
    echo "expect AT+CMER=3,2 $handshake_wait_ms" >"$work/script.txt"
    start_phone "$work/script.txt"
    start_deskcar
    pick_port 4
    xdotool mousemove "${go_at[@]}" click 1
    check "a message box opens" wait_for "$hang_s" box_open
    local text
    text=$(wine_run "$box_text" "$hang_s" | tr -d '\r') || true
    echo "the box says: $text"
    check "it says that COM5 has no device, names the port and says where Windows lists ports" \
        starts_with "$text" 'Cannot open COM5 (\\.\COM5): there is no such device. Check that the phone is connected (and paired, for Bluetooth), and which COM port Windows gave it: Device Manager lists them under Ports (COM & LPT).'
    check "Return closes it" close_box
    shot "$work/after-box.png"
    check "the selector is still there" \
        not same_area "$work/after-box.png" "$work/background.png" $selector_area
    # The list opens with the item picked last lit, as Windows' own lists do; Home lights COM1,
    # its first row, which the click picks.
    xdotool mousemove "${combo_at[@]}" click 1
    sleep 0.5
    xdotool key Home
    xdotool mousemove 400 "$list_row_y" click 1
    sleep 0.3
    click_go
    check "then COM1 connects and the handshake runs" wait_for "$hang_s" has_command "$cmer"
    exit_deskcar
    check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
}

case $scenario in
handshake) handshake ;;
drive) drive ;;
unopenable-port) unopenable_port ;;
*)
    echo "unknown scenario $scenario" >&2
    exit 2
    ;;
esac
stop_x
finish
