#!/usr/bin/env bash
# deskcar itself under a private X server (Xvfb, started with -noreset) with a known desktop
# background, watched through screenshots and driven with xdotool:
#   - the screenshot right after start is, pixel for pixel, the first frame that the headless
#     toolkit draws over the same background (the snapshot, the car at 512,384, the bubble),
#     wherever no control lies over it; the car lies about 512,384, upright;
#   - the legend panel shows the key legend pixel for pixel around "Exit", and the controls'
#     rectangles are the controls, not the snapshot;
#   - for a Chinese user the port selector's Chinese placeholder is drawn in lime, in glyphs
#     that a font with Chinese characters gives (it differs from what is drawn where no such
#     font is found); for anyone else it is another (the English) text;
#   - with Xft.dpi 192 the selector is drawn as at 96 dpi, its placeholder whole;
#   - a click on "Exit" ends the program with status 0, and so do Esc and Ctrl+Q; Space right
#     after start does not;
#   - the open list shows all its rows and has Enter and Esc: Esc closes it and ends nothing,
#     Enter closes it with the row picked and starts nothing; the next Enter goes.
# Usage: desktop_e2e.sh PATH_TO_deskcar PATH_TO_render_first_frame [FOLDER_FOR_SCREENSHOTS]
set -euo pipefail

deskcar=$1
render=$2
keep=${3:-}
title=deskcar

# shellcheck source=tests/e2e/lib/x11.sh
source "$(dirname "$0")/lib/x11.sh"
need_tools Xvfb xdotool xwininfo fc-list
start_work

# shellcheck source=tests/e2e/lib/first_frame.sh
source "$(dirname "$0")/lib/first_frame.sh"

start_deskcar() { # extra environment
    # A private runtime and configuration folder: no port map of the user's is read.
    mkdir -p "$work/runtime" "$work/config"
    chmod 700 "$work/runtime"
    env XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config" "$@" "$deskcar" \
        >"$work/out" 2>"$work/err" &
    deskcar_pid=$!
    pids+=("$deskcar_pid")
}

click_exit() { xdotool mousemove 44 28 click 1; }
# Without a window manager nothing gives the window the keyboard; this does, as one would.
focus_deskcar() { xdotool search --onlyvisible --name "^$title\$" windowfocus --sync; }

# --- The first frame ------------------------------------------------------------------------
start_x 1280x1024
make_background 1280x1024 "$work/bg.png"
check "the X server shows the known background" set_background "$work/bg.png"
convert "$work/bg.png" -depth 8 "ppm:$work/bg.ppm"
"$render" "$work/bg.ppm" "$work/frame.ppm" "$work/legend.ppm"
convert "$work/frame.ppm" "$work/frame.png"
blank_controls "$work/frame.png" "$work/frame-blanked.png"

# A Chinese user's: the program's own texts, unchanged.
start_deskcar LANGUAGE=zh_TW:zh LANG=zh_TW.UTF-8
check "the window appears" wait_for 30 window_viewable "$title"
check "it lies at 0,0 and measures 1280x1024" \
    test "$(window_geometry "$title")" == "0,0 1280x1024"
check "outside the controls the screen is the headless first frame, pixel for pixel" \
    wait_for 30 first_frame_shown
check "no stand-in picture was needed" not grep -qi 'no picture' "$work/err"

# The frame itself could be wrong the same way on both sides: where the car and the bubble
# lie is checked against the background on its own.
blank_controls "$work/bg.png" "$work/bg-blanked.png"
convert "$work/start-blanked.png" "$work/bg-blanked.png" -compose difference -composite \
    -fill black -draw 'rectangle 355,384 501,437' -threshold 0 "$work/car-only.png"
car_box=$(convert "$work/car-only.png" -format '%@' info:) # WxH+X+Y
read -r car_w car_h car_x car_y <<<"$(tr 'x+' '  ' <<<"$car_box")"
echo "the car's box on screen: $car_box"
check "the car's centre is at 512,384" \
    test $((2 * car_x + car_w - 1024)) -ge -2 -a $((2 * car_x + car_w - 1024)) -le 2 \
    -a $((2 * car_y + car_h - 768)) -ge -2 -a $((2 * car_y + car_h - 768)) -le 2
check "the car stands upright (taller than wide)" test "$car_h" -gt $((car_w * 3 / 2))
bubble_shown() {
    (($(differing "$work/start-blanked.png" "$work/bg.png" 147x54+355+384) > 2000))
}
check "the bubble is drawn on the snapshot at 355,384" bubble_shown

check_legend_and_controls

lime_columns() { # FILE: columns of the text area that hold a bright green pixel
    convert "$1" -crop "$text_area" +repage -channel G -separate +channel -threshold 50% \
        -scale "84x1!" -threshold 0 txt:- | grep -c 'gray(255)\|#FFFFFF' || true
}
check "the placeholder is drawn in lime on black" \
    test "$(count_colour "$work/start.png" "$text_area" 00FF00)" -gt 40
check "its glyphs span the width of six Chinese characters" \
    test "$(lime_columns "$work/start.png")" -ge 55

click_exit
check "\"Exit\" ends the program" wait_for 30 ended "$deskcar_pid"
check "with status 0" exits_with 0 "$deskcar_pid"

# --- The same window where no font has Chinese characters -----------------------------------
# Only the sans faces: what the placeholder turns into without a Chinese font.
sans=$(fc-list -f '%{file}\n' ':lang=en' | grep -i 'dejavu\|liberation' | head -1 || true)
if [[ -n $sans ]]; then
    mkdir -p "$work/fonts" "$work/fontcache"
    cat >"$work/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <dir>$(dirname "$sans")</dir>
  <cachedir>$work/fontcache</cachedir>
</fontconfig>
EOF
    start_deskcar LANGUAGE=zh_TW:zh LANG=zh_TW.UTF-8 FONTCONFIG_FILE="$work/fonts.conf"
    check "without Chinese fonts the window appears too" wait_for 30 window_viewable "$title"
    without_cjk_shown() {
        shot "$work/no-cjk.png"
        same_pixel "$work/no-cjk.png" "$work/frame.png" 512 384
    }
    wait_for 30 without_cjk_shown || true
    check "the placeholder differs from what is drawn without a Chinese font" \
        test "$(differing "$work/start.png" "$work/no-cjk.png" "$text_area")" -gt 40
    focus_deskcar
    xdotool key Escape
    check "Esc ends that one" wait_for 30 ended "$deskcar_pid"
else
    echo "skipped: the comparison without Chinese fonts (no sans font file found)"
fi

# --- Anyone else reads the placeholder in English --------------------------------------------
start_deskcar LANGUAGE=en LANG=C.UTF-8
check "for a user of another language the window appears too" \
    wait_for 30 window_viewable "$title"
english_shown() {
    shot "$work/english.png"
    same_pixel "$work/english.png" "$work/frame.png" 512 384
}
wait_for 30 english_shown || true
check "its placeholder is drawn in green across the box" \
    test "$(lime_columns "$work/english.png")" -ge 55
check "and is not the Chinese one" \
    test "$(differing "$work/start.png" "$work/english.png" "$text_area")" -gt 40
# The keyboard starts on the selector, not on "Exit": Space leaves the program running.
focus_deskcar
xdotool key space
check "Space right after start does not end it" not wait_for 2 ended "$deskcar_pid"
xdotool key ctrl+q
check "Ctrl+Q ends it" wait_for 30 ended "$deskcar_pid"
check "with status 0 too" exits_with 0 "$deskcar_pid"

# --- The open list's keys ---------------------------------------------------------------------
start_deskcar LANGUAGE=en LANG=C.UTF-8
check "once more the window appears" wait_for 30 window_viewable "$title"
list_start_shown() {
    shot "$work/list-start.png"
    same_pixel "$work/list-start.png" "$work/frame.png" 512 384
}
wait_for 30 list_start_shown || true
focus_deskcar
check_list_keys "$work/list-start.png"
# A box that says why COM2 did not open, or, once COM2 opened, that nothing answered there: a
# click on OK closes it (a box that the form's own Enter opened does not take Return under Qt).
wait_for 30 not no_box || true
if [[ -n $(deskcar_box) ]]; then
    click_box_ok
    check "OK closes the box" wait_for 30 no_box
fi
focus_deskcar
xdotool key ctrl+q
check "Ctrl+Q ends that one too" wait_for 30 ended "$deskcar_pid"

# --- A desktop of 192 dots per inch ----------------------------------------------------------
# The pane is laid out in device pixels: the selector is drawn as at 96, its placeholder whole.
xprop -root -f RESOURCE_MANAGER 8s -set RESOURCE_MANAGER "$(printf 'Xft.dpi:\t192\n')"
start_deskcar LANGUAGE=en LANG=C.UTF-8
check "at 192 dpi the window appears too" wait_for 30 window_viewable "$title"
dpi_shown() {
    shot "$work/dpi-192.png"
    same_pixel "$work/dpi-192.png" "$work/frame.png" 512 384
}
wait_for 30 dpi_shown || true
check "its selector is drawn as at 96 dpi, pixel for pixel" \
    same_area "$work/english.png" "$work/dpi-192.png" 105x23+364+388
xprop -root -remove RESOURCE_MANAGER
focus_deskcar
xdotool key ctrl+q
check "Ctrl+Q ends that one" wait_for 30 ended "$deskcar_pid"

if [[ -n $keep ]]; then
    mkdir -p "$keep"
    cp "$work/start.png" "$keep/desktop-start.png"
    cp "$work/frame.png" "$keep/desktop-headless-frame.png"
    cp "$work/list-open.png" "$keep/desktop-list-open.png"
    cp "$work/list-enter.png" "$keep/desktop-list-after-enter.png"
    convert "$work/start.png" -crop 160x60+340+380 +repage -scale 400% "$keep/desktop-combo.png"
    [[ -f $work/no-cjk.png ]] &&
        convert "$work/no-cjk.png" -crop 160x60+340+380 +repage -scale 400% \
            "$keep/desktop-combo-without-cjk.png"
    [[ -f $work/english.png ]] &&
        convert "$work/english.png" -crop 160x60+340+380 +repage -scale 400% \
            "$keep/desktop-combo-english.png"
fi
stop_x
finish
