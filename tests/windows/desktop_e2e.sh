#!/usr/bin/env bash
# deskcar.exe under Wine on a private X server (Xvfb, -noreset) with a known desktop
# background, watched through screenshots and driven with xdotool:
#   - the window "Form1" lies at 0,0 and measures 1280x1024;
#   - outside the native controls the screen is, pixel for pixel, the first frame that the
#     headless toolkit draws over the same background (render_first_frame, built for Windows
#     and run under Wine too);
#   - the legend shows pixel for pixel around "Exit", and the controls are drawn over the pane;
#   - the selector's Chinese placeholder is drawn in lime;
#   - a click on "Exit" ends the program with status 0.
# Usage: desktop_e2e.sh deskcar.exe render_first_frame.exe   (WINEPREFIX set by ctest)
set -euo pipefail

deskcar=$1
render=$2
here=$(dirname "$0")
title=Form1

# shellcheck source=tests/e2e/lib/x11.sh
source "$here/../e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
# shellcheck source=tests/windows/lib/wine.sh
source "$here/lib/wine.sh"

panel="8,8 263,103"
combo="364,388 468,410"
go="424,416 464,432"
exit_button="16,16 72,40"
legend_geometry=252x92+10+10
exit_on_legend="6,6 62,30"

blank_controls() { # IN OUT
    convert "$1" -fill black -draw "rectangle $panel" -draw "rectangle $combo" \
        -draw "rectangle $go" "$2"
}
differing() { # A B geometry
    convert "$1" -crop "$3" +repage "$work/a.png"
    convert "$2" -crop "$3" +repage "$work/b.png"
    compare -metric AE "$work/a.png" "$work/b.png" null: 2>&1 || true
}
covers_pane() { # left,top right,bottom
    local left=${1%%,*} top=${1#*,} right=${1##* } bottom=${1##*,}
    top=${top%% *} right=${right%%,*}
    local w=$((right - left + 1)) h=$((bottom - top + 1))
    (($(differing "$work/start.png" "$work/frame.png" "${w}x${h}+${left}+${top}") * 10 >= w * h * 9))
}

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
check "the window appears" wait_for 15 window_viewable "$title"
check "it lies at 0,0 and measures 1280x1024" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
first_frame_shown() {
    shot "$work/start.png"
    blank_controls "$work/start.png" "$work/start-blanked.png"
    same_picture "$work/start-blanked.png" "$work/frame-blanked.png"
}
check "outside the controls the screen is the headless first frame, pixel for pixel" \
    wait_for 5 first_frame_shown

convert "$work/start.png" -crop "$legend_geometry" +repage -fill black \
    -draw "rectangle $exit_on_legend" "$work/legend-shown.png"
convert "$work/legend.ppm" -fill black -draw "rectangle $exit_on_legend" "$work/legend-drawn.png"
check "the panel shows the key legend pixel for pixel around \"Exit\"" \
    same_picture "$work/legend-shown.png" "$work/legend-drawn.png"
for control in "$panel" "$combo" "$go" "$exit_button"; do
    check "the control at $control is drawn over the pane" covers_pane "$control"
done
text_area=84x17+367+391
# Smoothed glyphs: bright green, not all of it pure lime.
bright_green() { # FILE geometry
    convert "$1" -crop "$2" +repage txt:- | grep -ciE '#00[C-F][0-9A-F]00' || true
}
check "the placeholder is drawn in lime on black" \
    test "$(bright_green "$work/start.png" "$text_area")" -gt 40

xdotool mousemove 44 28 click 1
check "\"Exit\" ends the program" wait_for 10 ended "$deskcar_pid"
check "with status 0" test "$(exit_status "$deskcar_pid")" == 0

if [[ -n ${DESKCAR_E2E_KEEP:-} ]]; then
    mkdir -p "$DESKCAR_E2E_KEEP"
    cp "$work/start.png" "$DESKCAR_E2E_KEEP/windows-desktop-start.png"
    cp "$work/frame.png" "$DESKCAR_E2E_KEEP/windows-desktop-headless-frame.png"
fi
stop_wine_session
stop_x
finish
