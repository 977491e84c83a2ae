#!/usr/bin/env bash
# The Qt backend under a real X server (Xvfb), driven as a user would with xdotool and watched
# through screenshots of the root window:
#   - on a 1280x1024 screen with a known background: the snapshot is that background, pixel for
#     pixel; the window lies at 0,0 and measures 1280x1024; what the program draws lands on the
#     right screen pixels, over the snapshot; a message box opens and closes; a pick in the
#     combo box's list, "Go !!" and "Exit" reach their handlers; a timer moves a square; the
#     program ends with status 0;
#   - on a 1024x768 screen with a scale factor asked for: still 1280x1024 device pixels at 0,0;
#     the snapshot is the pane's size, the screen's background where the screen is, black
#     beyond it, which it says no monitor shows;
#   - there, under a window manager (openbox, if installed): not moved, clamped or maximised;
#     it has the focus, and Alt+F4 closes it through the form;
#   - on a server that shares no memory with its clients: the snapshot is still exact;
#   - without X (the offscreen platform): one line on standard error and a blank picture of
#     the pane's size.
# Usage: backend_e2e.sh PATH_TO_qt_backend_probe [FOLDER_FOR_SCREENSHOTS]
set -euo pipefail

probe=$1
keep=${2:-}
title="deskcar backend probe"

# shellcheck source=tests/e2e/lib/x11.sh
source "$(dirname "$0")/../../e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work

# The left edge of the square in the row it moves along, or nothing.
square_left() { convert "$1" -crop 1280x1+0+815 +repage txt:- | grep -i '#20E040' | head -1 | cut -d, -f1; }

said() { grep -qx "$1" "$work/out"; }
said_times() { [[ $(grep -cx "$1" "$work/out") == "$2" ]]; }
box_open() { xdotool search --onlyvisible --name '^qt_backend_probe$' >/dev/null; }
box_closed() { ! box_open; }

start_probe() { # extra environment and arguments
    env "$@" "$probe" --dump-desktop "$work/desktop.ppm" >"$work/out" 2>"$work/err" &
    probe_pid=$!
    pids+=("$probe_pid")
}

# --- A 1280x1024 screen -------------------------------------------------------------------
start_x 1280x1024
make_background 1280x1024 "$work/bg.png"
check "the X server shows the known background" set_background "$work/bg.png"

start_probe
check "the window appears" wait_for 30 window_viewable "$title"
check "the window lies at 0,0 and measures 1280x1024" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
check "the snapshot is the background, pixel for pixel" \
    same_picture "$work/bg.png" "$work/desktop.ppm"
marker_shown() {
    shot "$work/start.png"
    pixel_is "$work/start.png" 605 705 123456
}
check "a pixel the program wrote shows at its place in its colour" wait_for 30 marker_shown
for point in "1000 900" "1279 1023" "0 1023" "700 300"; do
    check "the pane shows the snapshot at $point" same_pixel "$work/start.png" "$work/bg.png" $point
done
check "the combo box draws its text in lime on black" \
    test "$(count_colour "$work/start.png" 80x17+368+391 00FF00)" -gt 40
check "the label shows the pane through it" \
    same_pixel "$work/start.png" "$work/bg.png" 464 473
check "no stand-in picture was needed" not grep -qi 'no picture' "$work/err"

xdotool mousemove 444 424 click 1
check "\"Go !!\" with nothing picked reaches its handler" wait_for 30 said "Go -1"
check "its message box opens" wait_for 30 box_open
shot "$work/message.png"
xdotool windowfocus --sync "$(xdotool search --onlyvisible --name '^qt_backend_probe$' | head -1)" \
    key Return || true
check "the message box closes" wait_for 30 box_closed

xdotool mousemove 400 399 click 1
list_open() {
    shot "$work/list.png"
    pixel_is "$work/list.png" 440 470 000000
}
check "a click in the combo box opens its list below it" wait_for 30 list_open
xdotool mousemove 400 450 click 1
check "a pick in the list reaches the combo box's handler" wait_for 30 said "Selected 2 COM3"

xdotool mousemove 444 424 click 1
check "\"Go !!\" reaches its handler" wait_for 30 said "Go 2"
square_moving() {
    shot "$work/square1.png"
    local a b
    a=$(square_left "$work/square1.png")
    sleep 0.2
    shot "$work/square2.png"
    b=$(square_left "$work/square2.png")
    [[ -n $a && -n $b && $a != "$b" ]]
}
check "a timer moves the square across the pane" wait_for 30 square_moving

xdotool mousemove 36 28 click 1
check "\"Exit\" reaches its handler" wait_for 30 said "Exit"
check "the program ends" wait_for 30 ended "$probe_pid"
check "it ends with status 0" exits_with 0 "$probe_pid"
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
check "the window appears on the small screen" wait_for 30 window_viewable "$title"
check "it still lies at 0,0 and measures 1280x1024 device pixels" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
check "the snapshot is the pane's size" test "$(size_of "$work/desktop.ppm")" == 1280x1024
check "the small screen's background where the screen is" \
    same_area "$work/bg768.png" "$work/desktop.ppm" 1024x768+0+0
check "and black beyond it" \
    test "$(convert "$work/desktop.ppm" -crop 256x1024+1024+0 +repage -format '%[fx:maxima]' \
        info:)" == 0
check "which no monitor shows, as it says once" \
    test "$(grep -c 'no picture of the desktop (kind 12' "$work/err")" == 1
check "the program's pixels are not scaled" wait_for 30 marker_shown
xdotool mousemove 36 28 click 1
check "\"Exit\" ends it" wait_for 30 ended "$probe_pid"

# --- The same screen under a window manager, where one is installed -------------------------
if command -v openbox >/dev/null; then
    openbox >"$work/openbox.log" 2>&1 &
    wm_pid=$!
    pids+=("$wm_pid")
    wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
    check "the window manager runs" wait_for 30 wm_running
    start_probe
    check "under a window manager the window appears" wait_for 30 window_viewable "$title"
    # Let the manager settle the window where it wants it.
    sleep 0.5
    check "the manager neither moves, clamps nor maximises it" \
        test "$(window_geometry "$title")" == "0,0 1280x1024"
    is_active() { [[ $(xdotool getactivewindow getwindowname) == "$title" ]]; }
    check "it has the keyboard focus" wait_for 30 is_active
    xdotool key alt+F4
    check "Alt+F4 ends it" wait_for 30 ended "$probe_pid"
    check "it ends with status 0" exits_with 0 "$probe_pid"
    check "through the form's close handler, once" said_times OnClose 1
    kill "$wm_pid"
else
    echo "skipped: the window manager case (openbox is not installed)"
fi
stop_x

# --- A server that shares no memory with its clients, as one across a network -------------
start_x 1280x1024 -extension MIT-SHM
check "the server without shared memory shows the background" set_background "$work/bg.png"
start_probe
check "the window appears without shared memory" wait_for 30 window_viewable "$title"
check "the snapshot taken over the connection is the background, pixel for pixel" \
    same_picture "$work/bg.png" "$work/desktop.ppm"
check "and paints its pixels there" wait_for 30 marker_shown
xdotool mousemove 36 28 click 1
check "\"Exit\" ends it there" wait_for 30 ended "$probe_pid"
stop_x

# --- No X server --------------------------------------------------------------------------
env -u DISPLAY QT_QPA_PLATFORM=offscreen "$probe" --dump-desktop "$work/desktop.ppm" \
    --close-after 200 >"$work/out" 2>"$work/err"
check "without X it says once that there is no snapshot" \
    test "$(grep -ci 'no picture of the desktop' "$work/err")" == 1
check "and stands a blank picture of the pane's size in, for the program to say why on" \
    test "$(size_of "$work/desktop.ppm")" == 1280x1024

finish
