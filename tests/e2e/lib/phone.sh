# shellcheck shell=bash
# Helpers for end-to-end scripts in which the virtual phone drives deskcar: starting the phone,
# reading its JSON-lines log, the handshake it must receive and the drive route whose legs are
# found in screenshots. Source after lib/x11.sh and start_work; `phone` names deskcar-phone and
# `log` its log file ($work/phone.log unless set before).
# A script defines locate_car PPM X Y HEADING SEGMENTS... (phone_find_car on that screenshot);
# it may define phone_started, run once the phone has published its port, and its own
# start_deskcar in place of the one below.

# How long a wait in these helpers may take before it counts as a hang, in seconds. A script
# whose programs start slowly (Wine on a busy machine) sets more before sourcing this.
hang_s=${hang_s:-30}

# The phone's log, unless the script names another.
log=${log:-$work/phone.log}

# Where "Exit" is (the selector's parts are in lib/x11.sh).
exit_at=(36 20)

now_ms() { # the wall clock, as the phone's epoch_ms; a builtin, so no process start delays it
    local us=${EPOCHREALTIME/[.,]/}
    echo $((us / 1000))
}

start_phone() { # script file, then options
    local script=$1
    shift
    "$phone" --port COM1 --script "$script" "$@" >"$log" 2>"$work/phone-stderr.txt" &
    phone_pid=$!
    pids+=("$phone_pid")
    wait_for "$hang_s" grep -q '"event":"started"' "$log"
    if declare -F phone_started >/dev/null; then
        phone_started
    fi
}

# deskcar under `deskcar_env` (VAR=VALUE words, none by default), until its window shows.
deskcar_env=()
start_deskcar() {
    env "${deskcar_env[@]}" "$deskcar" >"$work/deskcar-stdout.txt" 2>"$work/deskcar-stderr.txt" &
    deskcar_pid=$!
    pids+=("$deskcar_pid")
    wait_for 30 window_viewable deskcar
    # The first frame is painted after the window shows.
    sleep 0.5
}

click_go() { # sets clicking_ms and clicked_ms, around the click, and click_took_ms
    clicking_ms=$(now_ms)
    # --delay 0: by default xdotool sleeps 100 ms after a click before it returns.
    xdotool mousemove "${go_at[@]}" click --delay 0 1
    clicked_ms=$(now_ms)
    click_took_ms=$((clicked_ms - clicking_ms))
}

exit_deskcar() {
    xdotool mousemove "${exit_at[@]}" click 1
    wait_for "$hang_s" ended "$deskcar_pid"
}

# deskcar's message box, by its title.
box_window() { deskcar_box || true; }
box_open() { [[ -n $(box_window) ]]; }
shot_box() { # NAME: the open box's part of the screen
    local id geometry
    id=$(box_window)
    geometry=$(xwininfo -id "$id" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print w "x" h "+" x "+" y}')
    shot "$work/$1-screen.png"
    convert "$work/$1-screen.png" -crop "$geometry" +repage "$work/$1.png"
}
close_box() {
    xdotool windowfocus --sync "$(box_window)" key Return || true
    wait_for "$hang_s" not box_open
}

# The phone's log: every line of one event, a field of a line.
events() { grep "\"event\":\"$1\"" "$log" || true; }
field() { # LINE NAME: a number or a string, escapes left as they are
    sed -E "s/.*\"$2\":(\"(([^\"\\\\]|\\\\.)*)\"|([-0-9]+)).*/\\2\\4/" <<<"$1"
}
commands() { events command | while IFS= read -r line; do field "$line" raw; done; }
has_command() { commands | grep -xF -- "$1" >/dev/null; }
markers() { events key | grep -c '"key":"9","pressed":false' || true; }
marker_seen() { (($(markers) >= $1)); }

# How long a phone script waits for the handshake's last command. The wait starts with the
# phone, before deskcar is started and clicked, and a phone that gives up takes its port with
# it: deskcar then finds no device to open. The test's own waits guard against a hang; this one
# only has to outlast them, even where starting a program takes tens of seconds (Wine on a
# busy machine).
handshake_wait_ms=300000

# The three handshake lines as the log shows them (quotes and CR escaped).
eam='AT*EAM=\"Ruvelta\"\r'
eaid='AT*EAID=1,2,\"Bluetooth Car Speed=3\",100\r'
cmer='AT+CMER=3,2,0,0,0\r'
speed_command() { printf 'AT*EAID=1,2,\\"Bluetooth Car Speed=%s\\",100\\r' "$1"; }

connect_and_handshake() { # phone script, then phone options
    start_phone "$@"
    start_deskcar
    pick_port 0
    click_go
    check "the handshake ends" wait_for "$hang_s" has_command "$cmer"
}

# Lateness allowed to a handshake command, measured on the wall clock from outside: deskcar's
# timers run late when the machine is busy (up to 151 ms seen under Wine at load 10, 40 ms
# natively at load 20); never early (the click begins before deskcar starts its clock).
handshake_late_ms=400

# After "Go !!" (clicked between clicking_ms and clicked_ms): the three handshake commands and
# nothing else, in order, each at its time.
check_handshake_commands() {
    local expected
    expected=$(printf '%s\n' "$eam" "$eaid" "$cmer")
    check "the phone received exactly the three commands, each ended by a CR, in order" \
        test "$(commands)" == "$expected"
    local after=(2000 2500 3500) i=0 line arrived
    while IFS= read -r line; do
        arrived=$(field "$line" epoch_ms)
        echo "command $((i + 1)) arrived $((arrived - clicked_ms)) ms after the click" \
            "(due ${after[i]} ms; the click took $click_took_ms ms)"
        check "command $((i + 1)) is not sent before ${after[i]} ms after \"Go !!\"" \
            test $((arrived - clicking_ms)) -ge $((after[i] - 5)) # 5: two clocks' whole ms
        check "command $((i + 1)) arrives at most $handshake_late_ms ms late" \
            test $((arrived - clicked_ms - after[i])) -le "$handshake_late_ms"
        i=$((i + 1))
    done < <(events command | head -3)
}

# One leg of the drive: the phone plays it, then presses and releases 9 (no effect on a car
# standing still) as a mark, and waits while the screenshot is taken. A drive tick acts on the
# last report it finds, so the mark waits for a tick to have seen the leg's last release. The
# wait after the mark leaves a busy machine seconds to notice it and take the screenshot.
leg_script() { # phone script lines...
    printf '%s\n' "$@" "wait 300" "press 9" "release 9" "wait 3000"
}

# The drive's phone script: after the handshake, a leg at each speed, then the phone quits.
drive_route() { # FILE
    {
        echo "expect AT+CMER=3,2 $handshake_wait_ms"
        leg_script "wait 1000"
        # Speed 1, a drive tick every 60 ms: reverse.
        leg_script "hold * 100" "expect AT*EAID=1,2,\"Bluetooth Car Speed=1\",100 3000" \
            "wait 300" "hold 4 360"
        # Speed 2, every 40 ms: forward, a left turn (2) and a right turn (3) while driving.
        leg_script "hold 0 100" "expect AT*EAID=1,2,\"Bluetooth Car Speed=2\",100 3000" \
            "wait 300" "press 1" "wait 200" "press 2" "wait 360" "release 2" "wait 200" \
            "press 3" "wait 360" "release 3" "wait 120" "release 1"
        # Speed 3, every 20 ms: reverse, and reverse turning with 3.
        leg_script "hold # 100" "expect AT*EAID=1,2,\"Bluetooth Car Speed=3\",100 3000" \
            "wait 300" "press 4" "wait 200" "press 3" "wait 360" "release 3" "wait 200" \
            "release 4"
        echo "quit"
    } >"$1"
}

# A screenshot after each of the first COUNT marks, taken while the phone waits after it. Only
# the screenshots are taken during the drive: looking for the car takes seconds on a busy
# machine, by which time the phone would be playing the next leg.
shoot_legs() { # COUNT
    local n
    for ((n = 1; n <= $1; n++)); do
        check "the phone played leg $n" wait_for "$hang_s" marker_seen "$n"
        sleep 0.4
        shot "$work/leg-$n.png"
    done
}

# In the screenshot after the Nth mark (shoot_legs): where the car is, against where the leg's
# segments could take it from the last place it was found (car_x, car_y, car_heading).
# Segments: DIRECTION:TURNRATE:TICKS, as long as the keys were held at the leg's speed.
car_after_leg() { # N WHAT SEGMENTS...
    local n=$1 what=$2
    shift 2
    convert "$work/leg-$n.png" -depth 8 -type TrueColor "$work/leg-$n.ppm"
    local found status=0
    found=$(locate_car "$work/leg-$n.ppm" "$car_x" "$car_y" "$car_heading" "$@") || status=$?
    echo "leg $n from $car_x $car_y $car_heading: $found"
    check "$what" test $status == 0
    read -r _ car_x car_y car_heading _ <<<"$found"
    if ((status > 1)); then
        # Not found: go on from where the leg should have taken it.
        read -r car_x car_y car_heading _ <<<"$(sed -E 's/.* nominal //' <<<"$found")"
    fi
}

# After the drive route: each speed was echoed to the phone once, and its script ran through.
check_route_end() {
    local speed
    for speed in 1 2 3; do
        check "the phone received the speed $speed command" has_command "$(speed_command $speed)"
    done
    check "the phone's script ran to its end" wait_for "$hang_s" ended "$phone_pid"
    check "the phone's script succeeded" exits_with 0 "$phone_pid"
}
