#!/usr/bin/env bash
# deskcar and the virtual phone on a desktop of two monitors laid out with xrandr, under a
# private X server with a window manager (openbox):
#   - 1024x768+1920x1080: a 1024x768 monitor at the left, a 1920x1080 one beside it. The pane
#     shows the desktop under all of it, the part over the second monitor pixel for pixel; the
#     part no monitor shows is a plain backdrop, and a line on the pane and standard error say
#     which part that is;
#   - 1280x1024+1280x1024: the pane fills the left monitor, the right one is empty. The pane
#     is the desktop, with nothing to say;
#   - in both, the phone's window lies beside the pane on the right monitor, not over the pane.
# Usage: monitors_e2e.sh LAYOUT deskcar deskcar-phone [KEEP]
set -euo pipefail

layout=$1
deskcar=$2
phone=$3
keep=${4:-}

# shellcheck source=tests/e2e/lib/x11.sh
source "$(dirname "$0")/lib/x11.sh"
# shellcheck source=tests/e2e/lib/first_frame.sh
source "$(dirname "$0")/lib/first_frame.sh"
need_tools Xvfb xdotool xwininfo xprop xrandr openbox
start_work
keep_artefacts "$keep"

case $layout in
1024x768+1920x1080)
    screen=2944x1080
    monitors=("1024/271x768/203+0+0" "1920/508x1080/286+1024+0")
    ;;
1280x1024+1280x1024)
    screen=2560x1024
    monitors=("1280/338x1024/270+0+0" "1280/338x1024/270+1280+0")
    ;;
*)
    echo "unknown layout $layout" >&2
    exit 2
    ;;
esac
phone_title="deskcar-phone COM1"

start_x "$screen"
xrandr --setmonitor left "${monitors[0]}" screen >/dev/null
xrandr --setmonitor right "${monitors[1]}" none >/dev/null
check "the X server has the two monitors" test "$(xrandr --listmonitors | head -1)" == "Monitors: 2"
make_background "$screen" "$work/background.png"
check "the X server shows the known background" set_background "$work/background.png"
private_folders

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
check "the window manager runs" wait_for 30 wm_running

"$deskcar" >"$work/deskcar.log" 2>"$work/deskcar-stderr.log" &
deskcar_pid=$!
pids+=("$deskcar_pid")
check "deskcar's window shows" wait_for 30 window_viewable deskcar
check "it lies at 0,0 and measures 1280x1024" test "$(window_geometry deskcar)" == "0,0 1280x1024"
"$phone" --port COM1 >"$work/phone.log" 2>"$work/phone-stderr.log" &
pids+=($!)
check "the phone's window shows" wait_for 30 window_viewable "$phone_title"
sleep 1
shot "$work/shown.png"

read -r phone_x phone_y phone_w phone_h <<<"$(window_geometry "$phone_title" | tr ',x' '  ')"
echo "the phone's window: ${phone_w}x${phone_h} at $phone_x,$phone_y"
check "the phone lies beside the pane, on the right monitor" \
    test $((phone_x >= 1280 && phone_x + phone_w <= ${screen%x*})) == 1

case $layout in
1024x768+1920x1080)
    check "over the right monitor the pane is the desktop, pixel for pixel" \
        same_area "$work/shown.png" "$work/background.png" 256x1024+1024+0
    check "over the left one too, below the car and the selector" \
        same_area "$work/shown.png" "$work/background.png" 1024x300+0+460
    check "where no monitor lies it is a plain backdrop" \
        test "$(differing "$work/shown.png" "$work/background.png" 1024x256+0+768)" -eq $((1024 * 256))
    check "a line below the legend says which part no monitor shows" \
        test "$(differing "$work/shown.png" "$work/background.png" 600x20+12+110)" -gt 200
    check "and standard error says it once" test "$(grep -c \
        'No picture of the desktop: no monitor shows the pane from 0,768 to 1024,1024.' \
        "$work/deskcar-stderr.log")" -eq 1
    ;;
1280x1024+1280x1024)
    check "the pane is the desktop below the car and the selector, pixel for pixel" \
        same_area "$work/shown.png" "$work/background.png" 1280x560+0+464
    check "with nothing to say" not grep -qi 'no picture' "$work/deskcar-stderr.log"
    ;;
esac

xdotool mousemove 36 20 click 1
check "\"Exit\" ends deskcar" wait_for 30 ended "$deskcar_pid"
check "with status 0" exits_with 0 "$deskcar_pid"
finish
