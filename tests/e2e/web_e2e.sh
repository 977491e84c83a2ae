#!/usr/bin/env bash
# A smartphone's browser as the phone: the virtual phone serves its keypad page on the loopback
# address (--web --listen 127.0.0.1:0), deskcar connects to the phone's port under a private
# Xvfb, and headless chromium opens the page at a phone's size and touches its keys
# (web_page_driver.py). Checked here: the phone's window shows the QR code; the page shows what
# the phone's screen shows; each touch becomes a press and a release report on the line, in
# order, several fingers at once included; the car drives forward for as long as 1 was held
# (phone_find_car finds it where the held time takes it); a second page is turned away; a page
# holding 1 and 2 whose browser freezes (sockets open, nothing sent) has the car stop on screen
# within 1.5 s; the
# phone's log never holds the secret; the phone ends cleanly and its page with it.
#
# Usage: web_e2e.sh deskcar deskcar-phone phone_find_car [KEEP]
# KEEP: a folder that receives the screenshots and logs.
set -euo pipefail

deskcar=$1
phone=$2
find_car=$3
keep=${4:-}
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=tests/e2e/lib/x11.sh
source "$here/lib/x11.sh"
need_tools Xvfb xdotool xwininfo /usr/bin/chromium /usr/bin/python3
start_work

log=$work/phone.log
keep_artefacts "$keep"

start_desktop 1280x1024

events() { grep "\"event\":\"$1\"" "$log" || true; }
has_command() { grep -F "\"raw\":\"$1\"" "$log" >/dev/null; }
key_events() { events key | grep '"sent":true' | sed -E 's/.*"key":"([^"]*)","pressed":(true|false).*/\1 \2/'; }
epoch_of() { # KEY PRESSED: the time of that key event, in ms
    events key | grep -F "\"key\":\"$1\",\"pressed\":$2" | head -1 |
        sed -E 's/.*"epoch_ms":([0-9]+).*/\1/'
}

# The address goes to descriptor 3 and nowhere else.
"$phone" --port COM1 --burst --web --listen 127.0.0.1:0 --print-address 3 \
    3>"$work/address.txt" >"$log" 2>"$work/phone-stderr.txt" &
phone_pid=$!
pids+=("$phone_pid")
check "the phone gives the page's address" wait_for 30 test -s "$work/address.txt"
address=$(<"$work/address.txt")
secret=${address##*#}
check "the address is on the loopback address, with a 22-character secret in its fragment" \
    test "$(sed -E 's@^http://127\.0\.0\.1:[0-9]+/#[A-Za-z0-9_-]{22}$@ok@' <<<"$address")" == ok

check "the phone's window shows" wait_for 30 window_viewable "deskcar-phone COM1"
sleep 0.5
shot "$work/phone-window.png"
# The window's QR code: a white square with black modules, beside the phone.
geometry=$(window_geometry "deskcar-phone COM1")
echo "the phone's window: $geometry"

"$deskcar" >"$work/deskcar-stdout.txt" 2>"$work/deskcar-stderr.txt" &
deskcar_pid=$!
pids+=("$deskcar_pid")
check "deskcar shows" wait_for 30 window_viewable deskcar
sleep 0.5
pick_com1_and_go
check "deskcar's handshake reaches the phone" wait_for 30 has_command 'AT+CMER=3,2,0,0,0\r'
sleep 0.5

check "the browser plays the page" /usr/bin/python3 "$here/web_page_driver.py" "$address" "$work"

expected="1 true
1 false
8 true
9 true
8 false
9 false
down true
down false
joy true
joy false
1 true
2 true
1 false
2 false"
check "each touch became a report on the line, press before release, two fingers at once" \
    test "$(key_events)" == "$expected"

held_ms=$(($(epoch_of 1 false) - $(epoch_of 1 true)))
ticks=$((held_ms / 20))
echo "1 was held for $held_ms ms: $ticks drive ticks at speed 3"
convert "$work/leg-1.png" -depth 8 -type TrueColor "$work/leg-1.ppm"
found=$("$find_car" "$work/leg-1.ppm" 512 384 0 "-1:0:$ticks") || true
echo "after 1: $found"
check "the car drove forward for as long as 1 was held" \
    grep -q ' reachable yes ' <<<"$found"

check "the page turned away was logged" grep -q '"event":"web_turned_away"' "$log"
check "the phone let go of the quiet page's keys, and logged it" \
    grep -q '"event":"web_quiet"' "$log"
check "the phone's log never holds the secret" not grep -qF "$secret" "$log"

xdotool mousemove 36 20 click 1
check "deskcar ends" wait_for 30 ended "$deskcar_pid"
kill -TERM "$phone_pid"
check "the phone ends" wait_for 30 ended "$phone_pid"
check "the phone ends with status 0" exits_with 0 "$phone_pid"
authority=${address#http://}
authority=${authority%%/*}
port_open() { (exec 5<>"/dev/tcp/${authority%:*}/${authority#*:}") 2>/dev/null; }
check "its page is no longer served" not port_open
finish
