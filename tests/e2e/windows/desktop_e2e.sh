#!/usr/bin/env bash
# deskcar.exe under Wine on a private X server (Xvfb, -noreset) with a known desktop
# background, watched through screenshots and driven with xdotool:
#   - the window "deskcar" lies at 0,0 and measures 1280x1024;
#   - outside the native controls the screen is, pixel for pixel, the first frame that the
#     headless toolkit draws over the same background (render_first_frame, built for Windows
#     and run under Wine too);
#   - the legend shows pixel for pixel around "Exit", and the controls are drawn over the pane;
#   - the selector's Chinese placeholder is drawn in lime;
#   - the open list shows all its rows and has Enter and Esc, as Windows' own lists do: Esc
#     closes it and ends nothing, Enter closes it with the row picked and starts nothing; the
#     next Enter goes;
#   - a click on "Exit" ends the program with status 0.
# Usage: desktop_e2e.sh deskcar.exe render_first_frame.exe   (WINEPREFIX set by ctest)
set -euo pipefail

deskcar=$1
render=$2
here=$(dirname "$0")
title=deskcar

# shellcheck source=tests/e2e/lib/x11.sh
source "$here/../lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
# shellcheck source=tests/wine/lib/wine.sh
source "$here/../../wine/lib/wine.sh"

# shellcheck source=tests/e2e/lib/first_frame.sh
source "$here/../lib/first_frame.sh"

start_x 1280x1024
start_wine_session
make_background 1280x1024 "$work/bg.png"
check "the X server shows the known background" set_background "$work/bg.png"
convert "$work/bg.png" -depth 8 "ppm:$work/bg.ppm"
wine_run "$render" "$(windows_path "$work/bg.ppm")" "$(windows_path "$work/frame.ppm")" \
    "$(windows_path "$work/legend.ppm")"
convert "$work/frame.ppm" "$work/frame.png"
blank_controls "$work/frame.png" "$work/frame-blanked.png"

wine_run "$deskcar" >"$work/out" 2>"$work/err" &
deskcar_pid=$!
pids+=("$deskcar_pid")
check "the window appears" wait_for 30 window_viewable "$title"
check "it lies at 0,0 and measures 1280x1024" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
check "outside the controls the screen is the headless first frame, pixel for pixel" \
    wait_for 30 first_frame_shown

check_legend_and_controls
# Smoothed glyphs: bright green, not all of it pure lime.
bright_green() { # FILE geometry
    convert "$1" -crop "$2" +repage txt:- | grep -ciE '#00[C-F][0-9A-F]00' || true
}
check "the placeholder is drawn in lime on black" \
    test "$(bright_green "$work/start.png" "$text_area")" -gt 40

check_list_keys "$work/start.png"
# A box that says why COM2 did not open, or, once COM2 opened, that nothing answered there.
# Under Wine with no window manager, a click on the bare pane gives the main window back the
# activation after a box.
wait_for 30 not no_box || true
if [[ -n $(deskcar_box) ]]; then
    check "Return closes the box" close_deskcar_box
    xdotool mousemove 900 900 click 1
    sleep 0.3
fi

xdotool mousemove 44 28 click 1
check "\"Exit\" ends the program" wait_for 30 ended "$deskcar_pid"
check "with status 0" exits_with 0 "$deskcar_pid"

if [[ -n ${DESKCAR_E2E_KEEP:-} ]]; then
    mkdir -p "$DESKCAR_E2E_KEEP"
    cp "$work/start.png" "$DESKCAR_E2E_KEEP/windows-desktop-start.png"
    cp "$work/frame.png" "$DESKCAR_E2E_KEEP/windows-desktop-headless-frame.png"
    cp "$work/list-open.png" "$DESKCAR_E2E_KEEP/windows-list-open.png"
    cp "$work/list-enter.png" "$DESKCAR_E2E_KEEP/windows-list-after-enter.png"
fi
stop_wine_session
stop_x
finish
