#!/usr/bin/env bash
# deskcar in a headless Wayland session (sway, see lib/session.sh), under XWayland, watched
# through the compositor's own screenshots (grim) and driven with xdotool and the virtual phone:
#   - with the screenshot portal: the screen right after start is, pixel for pixel, the first
#     frame that the headless toolkit draws over the session's background (wherever no control
#     lies over it), and no file that the portal wrote for it is left behind;
#   - on a 1920x1080 output the pane is still 1280x1024 at 0,0 (sway floats a window of fixed
#     size and centres it: the session's configuration moves deskcar's to 0,0, as
#     docs/screens-and-sessions.md tells sway's users to), and shows the top-left of that desktop;
#   - on an output scaled by 2 the pane shows the desktop where it lies beneath it;
#   - with no portal on the session bus: the plain background says why in one line, and the car
#     still drives when the phone says so.
# Usage: wayland_e2e.sh deskcar deskcar-phone render_first_frame
# DESKCAR_SESSION_KEEP=FOLDER keeps the screenshots and logs.
set -euo pipefail

# shellcheck source=tests/wayland/lib/session.sh
source "$(dirname "$0")/lib/session.sh"
enter_session "$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" "$@"

deskcar=$1
phone=$2
render=$3
title=Form1

# shellcheck source=tests/e2e/lib/x11.sh
source "$bin/lib/x11.sh"
start_work
keep_artefacts "${DESKCAR_SESSION_KEEP:-}"

# The controls that are windows of their own, drawn over the pane (left,top right,bottom).
panel="8,8 263,103"
combo="364,388 468,410"
go="424,416 464,432"
blank_controls() { # IN OUT
    convert "$1" -crop 1280x1024+0+0 +repage -fill black -draw "rectangle $panel" \
        -draw "rectangle $combo" -draw "rectangle $go" "$2"
}
# The first frame as the headless toolkit draws it over the top-left of a desktop picture.
headless_frame() { # DESKTOP.png OUT.png
    convert "$1" -crop 1280x1024+0+0 +repage -depth 8 "ppm:$work/desktop.ppm"
    "$render" "$work/desktop.ppm" "$work/frame.ppm"
    convert "$work/frame.ppm" "$work/frame.png"
    blank_controls "$work/frame.png" "$2"
}
shows() { # PICTURE: the whole screen shows it
    wayland_shot "$work/screen.png"
    same_picture "$work/screen.png" "$1"
}

start_deskcar() { # NAME, then extra environment
    local name=$1
    shift
    env XDG_CONFIG_HOME="$work/config" "$@" "$deskcar" >"$work/$name-stdout.txt" \
        2>"$work/$name-stderr.txt" &
    deskcar_pid=$!
    pids+=("$deskcar_pid")
    wait_for 40 window_viewable "$title"
}
exit_deskcar() {
    xdotool mousemove 44 28 click 1
    wait_for 30 ended "$deskcar_pid"
}
first_frame_shown() { # EXPECTED (blanked) NAME
    wayland_shot "$work/shot-$2.png"
    blank_controls "$work/shot-$2.png" "$work/shot-$2-blanked.png"
    same_picture "$work/shot-$2-blanked.png" "$1"
}
# Picture files written since the marker anywhere the portal may have put them.
new_pictures() {
    find /tmp "$HOME" -path "$work" -prune -o -type f -newer "$work/marker" \
        \( -iname '*.png' -o -iname '*.jpg' -o -iname '*.ppm' \) -print
}

mkdir -p "$work/config"
make_background 1280x1024 "$work/background.png"
make_background 1920x1080 "$work/wide.png"
start_sway 1280x1024 "$work/background.png" <<EOF
for_window [class="^org\.deskcar\.deskcar\$"] move absolute position 0 0
EOF
check "the session shows the known background" wait_for 30 shows "$work/background.png"
# Started on demand by deskcar's call, the portal stalls now and then in its own start-up (see
# lib/session.sh); a desktop's login starts it, and so does this session.
if ! start_portal; then
    echo "FAIL: the screenshot portal does not start in this session" >&2
    exit 1
fi

# --- The desktop through the portal ---------------------------------------------------------
headless_frame "$work/background.png" "$work/frame-blanked.png"
touch "$work/marker"
start_deskcar portal
check "the window appears, at 0,0, 1280x1024" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
check "outside the controls the screen is the headless first frame, pixel for pixel" \
    wait_for 30 first_frame_shown "$work/frame-blanked.png" portal
check "no stand-in picture was needed" not grep -qi 'no picture' "$work/portal-stderr.txt"
check "the portal's picture file is gone" test -z "$(new_pictures)"
check "\"Exit\" ends deskcar" exit_deskcar
check "with status 0" exits_with 0 "$deskcar_pid"

# --- A larger output ------------------------------------------------------------------------
swaymsg output HEADLESS-1 mode 1920x1080 bg "$work/wide.png" fill >/dev/null
check "the output grows to 1920x1080 with its background" wait_for 30 shows "$work/wide.png"
headless_frame "$work/wide.png" "$work/wide-frame-blanked.png"
start_deskcar wide
check "on 1920x1080 the window lies at 0,0 and measures 1280x1024" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
check "and shows the top-left of that desktop, pixel for pixel" \
    wait_for 30 first_frame_shown "$work/wide-frame-blanked.png" wide
same_area() { # A B geometry
    convert "$1" -crop "$3" +repage "$work/area-a.png"
    convert "$2" -crop "$3" +repage "$work/area-b.png"
    same_picture "$work/area-a.png" "$work/area-b.png"
}
beside_pane() {
    same_area "$work/wide.png" "$work/shot-wide.png" 640x1080+1280+0 &&
        same_area "$work/wide.png" "$work/shot-wide.png" 1280x56+0+1024
}
check "beside and below it the desktop shows as it was" beside_pane
check "\"Exit\" ends it" exit_deskcar

# --- A scaled output ------------------------------------------------------------------------
# At scale 2 the portal's picture has twice the pixels of the desktop the X window covers: the
# window must show it at its own size, where the desktop is, not its top-left quarter.
make_background 2560x2048 "$work/scaled.png"
swaymsg output HEADLESS-1 mode 2560x2048 scale 2 bg "$work/scaled.png" fill >/dev/null
check "the output is 2560x2048 at scale 2 with its background" \
    wait_for 30 shows "$work/scaled.png"
start_deskcar scaled
scaled_desktop_shown() { # below the car and the selector, within what scaling blurs
    local differing
    wayland_shot "$work/shot-scaled.png"
    convert "$work/shot-scaled.png" -crop 2560x1100+0+948 +repage "$work/area-a.png"
    convert "$work/scaled.png" -crop 2560x1100+0+948 +repage "$work/area-b.png"
    differing=$(compare -metric AE -fuzz 4% "$work/area-a.png" "$work/area-b.png" null: 2>&1) ||
        true
    # ImageMagick writes large counts in floating-point notation.
    awk -v d="$differing" 'BEGIN {exit !(d + 0 < 2560 * 1100 / 100)}'
}
check "at scale 2 the pane shows the desktop where it lies" wait_for 30 scaled_desktop_shown
check "\"Exit\" ends it" exit_deskcar
swaymsg output HEADLESS-1 mode 1280x1024 scale 1 bg "$work/background.png" fill >/dev/null
wait_for 30 shows "$work/background.png" || true

# --- No portal ------------------------------------------------------------------------------
# A session bus of its own that offers no services: the desktop has no screenshot portal.
start_bare_bus

cat >"$work/drive.txt" <<EOF
expect AT+CMER=3,2 300000
wait 500
hold 1 1500
EOF
"$phone" --port COM1 --script "$work/drive.txt" >"$work/phone.log" 2>"$work/phone-stderr.txt" &
phone_pid=$!
pids+=("$phone_pid")
wait_for 30 grep -q '"event":"started"' "$work/phone.log"

start_deskcar no-portal DBUS_SESSION_BUS_ADDRESS="$(head -1 "$work/bare-bus.address")"
check "without a portal the window appears too" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
sleep 0.5
wayland_shot "$work/no-portal.png"
check "standard error says once why the picture is missing" \
    test "$(grep -ci 'no picture of the desktop.*portal' "$work/no-portal-stderr.txt")" == 1
# The line lies below the legend: white letters where the plain background has none.
check "the screen says it in one line below the legend" \
    test "$(count_colour "$work/no-portal.png" 1260x22+12+110 FFFFFF)" -gt 200
check "and not below it, where the car and the selector lie" \
    test "$(count_colour "$work/no-portal.png" 1280x185+0+136 FFFFFF)" == 0

pick_com1_and_go
check "the phone's handshake comes" wait_for 30 grep -q 'AT+CMER' "$work/phone.log"
sleep 2
wayland_shot "$work/driven.png"
car_box=54x120+485+324
check "the car has driven away from its start" \
    not same_area "$work/no-portal.png" "$work/driven.png" "$car_box"
check "the line is still on the background" \
    test "$(count_colour "$work/driven.png" 400x22+12+110 FFFFFF)" -gt 50
check "\"Exit\" ends it" exit_deskcar

finish
