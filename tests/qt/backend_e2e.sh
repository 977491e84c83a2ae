#!/usr/bin/env bash
# The Qt backend under a real X server (Xvfb), driven as a user would with xdotool and watched
# through screenshots of the root window:
#   - on a 1280x1024 screen with a known background: the snapshot is that background, pixel for
#     pixel; the window lies at 0,0 and measures 1280x1024; what the program draws lands on the
#     right screen pixels, over the snapshot; a message box opens and closes; a pick in the
#     combo box's list, "Go !!" and "Exit" reach their handlers; a timer moves a square; the
#     program ends with status 0;
#   - on a 1024x768 screen with a scale factor asked for: still 1280x1024 device pixels at 0,0;
#   - there, under a window manager (openbox, if installed): not moved, clamped or maximised;
#     it has the focus, and Alt+F4 closes it through the form;
#   - without X (the offscreen platform): one line on standard error and a plain picture.
# Usage: backend_e2e.sh PATH_TO_qt_backend_probe [FOLDER_FOR_SCREENSHOTS]
set -euo pipefail

probe=$1
keep=${2:-}
title="deskcar backend probe"

for tool in Xvfb xdotool xwininfo import convert compare display; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() { # description, then a command that must succeed
    local what=$1
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAIL: $what" >&2
        failures=$((failures + 1))
    fi
}

# Polls `command` every 0.1 s for up to `seconds`.
wait_for() {
    local seconds=$1
    shift
    local tries=$((seconds * 10))
    while ((tries-- > 0)); do
        if "$@" 2>/dev/null; then
            return 0
        fi
        sleep 0.1
    done
    return 1
}

start_x() { # WIDTHxHEIGHT; sets DISPLAY
    local size=$1
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x24" -noreset -nolisten tcp 3>"$work/display" \
        2>"$work/xvfb.log" &
    xvfb_pid=$!
    pids+=("$xvfb_pid")
    wait_for 10 test -s "$work/display"
    export DISPLAY=":$(tr -d '\n' <"$work/display")"
}

stop_x() {
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
}

# A background in which every pixel's colour tells where it lies, with a blue disc in it.
make_background() { # WIDTHxHEIGHT FILE
    local w=${1%x*} h=${1#*x}
    convert -size "${w}x${h}" gradient:'#000000'-'#00ff00' \
        \( -size "${h}x${w}" gradient:'#000000'-'#ff0000' -rotate -90 \) \
        -compose plus -composite -fill '#0000c0' -draw 'circle 300,300 300,420' \
        -depth 8 -type TrueColor "PNG24:$2"
}

# ImageMagick's display sets the root window's background (its status is 1 even then), which
# an X server started with -noreset keeps.
set_background() {
    display -window root "$1" || true
    import -window root "$work/root.png"
    [[ $(compare -metric AE "$1" "$work/root.png" null: 2>&1) == 0 ]]
}

shot() { import -window root "$1"; }
pixel() { convert "$1" -format "%[hex:p{$2,$3}]" info:; }
pixel_is() { [[ $(pixel "$1" "$2" "$3") == "$4" ]]; }
same_pixel() { [[ $(pixel "$1" "$3" "$4") == $(pixel "$2" "$3" "$4") ]]; }
same_picture() { [[ $(compare -metric AE "$1" "$2" null: 2>&1) == 0 ]]; }
size_of() { identify -format '%wx%h' "$1"; }
count_colour() { # FILE geometry colour
    convert "$1" -crop "$2" +repage txt:- | grep -ci "#$3" || true
}
# The left edge of the square in the row it moves along, or nothing.
square_left() { convert "$1" -crop 1280x1+0+815 +repage txt:- | grep -i '#20E040' | head -1 | cut -d, -f1; }

window_geometry() {
    xwininfo -name "$title" | awk '
        /Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
        /Width:/ {w=$NF} /Height:/ {h=$NF} END {print x "," y " " w "x" h}'
}
window_viewable() { xwininfo -name "$title" | grep -q 'IsViewable'; }
not() { ! "$@"; }
said() { grep -qx "$1" "$work/out"; }
said_times() { [[ $(grep -cx "$1" "$work/out") == "$2" ]]; }
# Ended, though not yet reaped: the probe is this script's child.
ended() {
    local state
    state=$(ps -o stat= -p "$probe_pid") || return 0
    [[ $state == Z* ]]
}
box_open() { xdotool search --onlyvisible --name '^qt_backend_probe$' >/dev/null; }
box_closed() { ! box_open; }

start_probe() { # extra environment and arguments
    env "$@" "$probe" --dump-desktop "$work/desktop.ppm" >"$work/out" 2>"$work/err" &
    probe_pid=$!
    pids+=("$probe_pid")
}

exit_status() {
    local status=0
    wait "$probe_pid" || status=$?
    echo "$status"
}

# --- A 1280x1024 screen -------------------------------------------------------------------
start_x 1280x1024
make_background 1280x1024 "$work/bg.png"
check "the X server shows the known background" set_background "$work/bg.png"

start_probe
check "the window appears" wait_for 10 window_viewable
check "the window lies at 0,0 and measures 1280x1024" \
    test "$(window_geometry)" == "0,0 1280x1024"
check "the snapshot is the background, pixel for pixel" \
    same_picture "$work/bg.png" "$work/desktop.ppm"
marker_shown() {
    shot "$work/start.png"
    pixel_is "$work/start.png" 605 705 123456
}
check "a pixel the program wrote shows at its place in its colour" wait_for 5 marker_shown
for point in "1000 900" "1279 1023" "0 1023" "700 300"; do
    check "the pane shows the snapshot at $point" same_pixel "$work/start.png" "$work/bg.png" $point
done
check "the combo box draws its text in lime on black" \
    test "$(count_colour "$work/start.png" 80x17+368+391 00FF00)" -gt 40
check "the label shows the pane through it" \
    same_pixel "$work/start.png" "$work/bg.png" 464 473
check "no stand-in picture was needed" not grep -q 'no picture' "$work/err"

xdotool mousemove 444 424 click 1
check "\"Go !!\" with nothing picked reaches its handler" wait_for 5 said "Go -1"
check "its message box opens" wait_for 5 box_open
shot "$work/message.png"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^qt_backend_probe$' | head -1)" \
    key Return || true
check "the message box closes" wait_for 5 box_closed

xdotool mousemove 400 399 click 1
list_open() {
    shot "$work/list.png"
    pixel_is "$work/list.png" 440 470 000000
}
check "a click in the combo box opens its list below it" wait_for 5 list_open
xdotool mousemove 400 450 click 1
check "a pick in the list reaches the combo box's handler" wait_for 5 said "Selected 2 COM3"

xdotool mousemove 444 424 click 1
check "\"Go !!\" reaches its handler" wait_for 5 said "Go 2"
square_moving() {
    shot "$work/square1.png"
    local a b
    a=$(square_left "$work/square1.png")
    sleep 0.2
    shot "$work/square2.png"
    b=$(square_left "$work/square2.png")
    [[ -n $a && -n $b && $a != "$b" ]]
}
check "a timer moves the square across the pane" wait_for 5 square_moving

xdotool mousemove 36 28 click 1
check "\"Exit\" reaches its handler" wait_for 5 said "Exit"
check "the program ends" wait_for 5 ended
check "it ends with status 0" test "$(exit_status)" == 0
check "the close handler ran once" said_times OnClose 1
if [[ -n $keep ]]; then
    mkdir -p "$keep"
    cp "$work"/{start,message,list,square2}.png "$keep"/
fi
stop_x

# --- A smaller screen, and a scale factor asked for ------------------------------------------
start_x 1024x768
make_background 1024x768 "$work/bg768.png"
check "the small X server shows its background" set_background "$work/bg768.png"
start_probe QT_SCALE_FACTOR=2
check "the window appears on the small screen" wait_for 10 window_viewable
check "it still lies at 0,0 and measures 1280x1024 device pixels" \
    test "$(window_geometry)" == "0,0 1280x1024"
check "the snapshot is the small screen's background" \
    same_picture "$work/bg768.png" "$work/desktop.ppm"
check "the program's pixels are not scaled" wait_for 5 marker_shown
xdotool mousemove 36 28 click 1
check "\"Exit\" ends it" wait_for 5 ended

# --- The same screen under a window manager, where one is installed -------------------------
if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    pids+=("$wm_pid")
    wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
    check "the window manager runs" wait_for 10 wm_running
    start_probe
    check "under a window manager the window appears" wait_for 10 window_viewable
    # Let the manager settle the window where it wants it.
    sleep 0.5
    check "the manager neither moves, clamps nor maximises it" \
        test "$(window_geometry)" == "0,0 1280x1024"
    is_active() { [[ $(xdotool getactivewindow getwindowname) == "$title" ]]; }
    check "it has the keyboard focus" wait_for 5 is_active
    xdotool key alt+F4
    check "Alt+F4 ends it" wait_for 5 ended
    check "it ends with status 0" test "$(exit_status)" == 0
    check "through the form's close handler, once" said_times OnClose 1
    kill "$wm_pid"
else
    echo "skipped: the window manager case (openbox is not installed)"
fi
stop_x

# --- No X server --------------------------------------------------------------------------
env -u DISPLAY QT_QPA_PLATFORM=offscreen "$probe" --dump-desktop "$work/desktop.ppm" \
    --close-after 200 >"$work/out" 2>"$work/err"
check "without X it says once that there is no snapshot" \
    test "$(grep -c 'no picture of the desktop' "$work/err")" == 1
check "and stands a picture of at least the pane's size in" \
    test "$(size_of "$work/desktop.ppm")" == 1280x1024
check "which is not black" \
    test "$(convert "$work/desktop.ppm" -format '%[fx:mean>0.1]' info:)" == 1

if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
