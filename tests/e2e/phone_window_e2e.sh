#!/usr/bin/env bash
# The virtual phone's window beside deskcar, started as scripts/run.sh starts them (deskcar
# first, the phone once deskcar's window shows), under a private X server with a window
# manager (openbox), in private runtime and configuration folders:
#   - both windows carry the desktop ids as their class; deskcar's caption is "deskcar";
#   - the phone lies wholly on the screen, beside the 1280x1024 pane when the screen is wider,
#     otherwise clear of the car's start and the port selector;
#   - it shows, and stays shown and stacked above deskcar's window after deskcar has taken the
#     keyboard by a click;
#   - clicks on its keys drive the car: key 1 held with the mouse moves the car up the pane.
# Usage: phone_window_e2e.sh SCREEN deskcar deskcar-phone [KEEP]
# SCREEN: WIDTHxHEIGHT. KEEP: a folder that receives the screenshots and logs.
set -euo pipefail

screen=$1
deskcar=$2
phone=$3
keep=${4:-}

# shellcheck source=tests/e2e/lib/x11.sh
source "$(dirname "$0")/lib/x11.sh"
need_tools Xvfb xdotool xwininfo xprop openbox
start_work

keep_artefacts "$keep"

phone_title="deskcar-phone COM1"
log=$work/phone.log

start_desktop "$screen"

openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
check "the window manager runs" wait_for 30 wm_running

"$deskcar" >"$work/deskcar.log" 2>&1 &
deskcar_pid=$!
pids+=("$deskcar_pid")
check "deskcar's window shows" wait_for 30 window_viewable deskcar
"$phone" --port COM1 >"$log" 2>"$work/phone-stderr.log" &
pids+=($!)
check "the phone's window shows" wait_for 30 window_viewable "$phone_title"
sleep 1

check "deskcar's window class is its desktop id" \
    test "$(xprop -name deskcar WM_CLASS)" == \
    'WM_CLASS(STRING) = "org.deskcar.deskcar", "org.deskcar.deskcar"'
check "deskcar's caption is its name, as the taskbar and Alt+Tab show it" \
    test "$(xprop -name deskcar _NET_WM_NAME)" == '_NET_WM_NAME(UTF8_STRING) = "deskcar"'
check "the phone's window class is its desktop id" \
    test "$(xprop -name "$phone_title" WM_CLASS)" == \
    'WM_CLASS(STRING) = "org.deskcar.deskcar_phone", "org.deskcar.deskcar_phone"'

read -r phone_x phone_y phone_w phone_h <<<"$(window_geometry "$phone_title" | tr ',x' '  ')"
echo "the phone's window: ${phone_w}x${phone_h} at $phone_x,$phone_y on a $screen screen"
screen_w=${screen%x*} screen_h=${screen#*x}
check "the phone lies wholly on the screen" \
    test $((phone_x >= 0 && phone_y >= 0 && phone_x + phone_w <= screen_w &&
        phone_y + phone_h <= screen_h)) == 1
overlaps() { # left top right bottom: the rectangle shares a pixel with the phone's window
    (($1 < phone_x + phone_w && $3 >= phone_x && $2 < phone_y + phone_h && $4 >= phone_y))
}
if ((screen_w >= 1280 + phone_w + 16)); then
    check "on a wider screen it lies beside the pane" test "$phone_x" -ge 1280
else
    check "it leaves the car's start clear" not overlaps 452 330 572 438
    check "it leaves the port selector clear" not overlaps 355 384 502 438
fi

# The window manager's stacking list, bottom to top: the phone comes after deskcar.
stacked_above() {
    local deskcar_id phone_id list
    deskcar_id=$(printf '0x%x' "$(xdotool search --name '^deskcar$' | head -1)")
    phone_id=$(printf '0x%x' "$(xdotool search --name "^$phone_title\$" | head -1)")
    list=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //' | tr -d ',' | tr ' ' '\n')
    local below above
    below=$(grep -nx "$deskcar_id" <<<"$list" | cut -d: -f1)
    above=$(grep -nx "$phone_id" <<<"$list" | cut -d: -f1)
    [[ -n $below && -n $above ]] && ((above > below))
}
check "the window manager stacks the phone above deskcar" stacked_above

phone_area=${phone_w}x${phone_h}+${phone_x}+${phone_y}
# The keypad: the phone's screen above it changes as the phone talks with deskcar.
keypad_area=${phone_w}x240+${phone_x}+$((phone_y + phone_h - 240))
crop() { convert "$1" -crop "$2" +repage "$3"; }
shot "$work/1-phone-shown.png"
crop "$work/1-phone-shown.png" "$phone_area" "$work/phone-shown.png"
crop "$work/background.png" "$phone_area" "$work/phone-background.png"
check "the phone is drawn where its window lies" \
    not same_picture "$work/phone-shown.png" "$work/phone-background.png"

# Pick COM1 and press "Go !!"; then click the pane, so that deskcar has the keyboard.
pick_com1_and_go
handshake_done() { grep -q 'AT+CMER=3,2,0,0,0' "$log"; }
check "the handshake reaches the phone" wait_for 30 handshake_done
sleep 0.5
xdotool mousemove 700 900 click 1
sleep 0.5
shot "$work/2-deskcar-clicked.png"
crop "$work/1-phone-shown.png" "$keypad_area" "$work/keypad-before.png"
crop "$work/2-deskcar-clicked.png" "$keypad_area" "$work/keypad-after.png"
check "the phone stays shown above deskcar's window once deskcar has the keyboard" \
    same_picture "$work/keypad-before.png" "$work/keypad-after.png"
check "and stacked above it" stacked_above

# Where the car is: the box of what differs from the background in a band of columns around
# the car's start, as "top bottom".
car_rows() { # FILE
    local box
    box=$(convert "$1" "$work/background.png" -compose difference -composite \
        -crop 240x1024+392+0 +repage -threshold 3% -format '%@' info:)
    read -r _ h _ y <<<"$(tr 'x+' '  ' <<<"$box")"
    echo "$y $((y + h - 1))"
}
read -r top_before _ <<<"$(car_rows "$work/2-deskcar-clicked.png")"
echo "before key 1: the car's top at row $top_before"

# Key 1: the top-left key of the keypad, whose four rows of 44 pixels, 9 apart, end 40
# pixels above the window's bottom edge, and whose first column starts 40 pixels in.
key1_x=$((phone_x + 73)) key1_y=$((phone_y + phone_h - 40 - 203 + 22))
xdotool mousemove "$key1_x" "$key1_y" mousedown 1
sleep 0.4
xdotool mouseup 1
key_seen() { grep -q "\"key\":\"1\",\"pressed\":$1,\"sent\":true" "$log"; }
check "a click on the phone's key 1 presses it" wait_for 30 key_seen true
check "and lets it go" wait_for 30 key_seen false
sleep 0.5
shot "$work/3-key-1-held.png"
read -r top_after _ <<<"$(car_rows "$work/3-key-1-held.png")"
echo "after key 1: the car's top at row $top_after"
check "the car drove up the pane" test $((top_before - top_after)) -gt 40

xdotool mousemove 36 20 click 1
check "\"Exit\" ends deskcar" wait_for 30 ended "$deskcar_pid"
check "with status 0" exits_with 0 "$deskcar_pid"
finish
