#!/usr/bin/env bash
# Any smartphone as the phone, with nothing but deskcar: in a private network namespace (only
# the loopback address, so deskcar's page listens there), deskcar under its own Xvfb offers the
# phone inside it in the selector; once it is picked and "Go !!" pressed, the pane shows the
# page's address as a QR code, which zbarimg reads off a screenshot as a phone's camera would,
# clear of the car's start. A device that proves the secret (smartphone_driver.py) holds the
# keypad: the code gives way to its name, a second device is turned away, holding 1 drives the
# car, a device gone quiet holding 1 and 2 has the car stop within 1.5 s; when it leaves, the
# code comes back. "Exit" ends deskcar and its page with it, and a device holding the keypad
# then hears "going away" (1001). With --wine, the same of
# deskcar.exe under Wine (WINEPREFIX set by ctest). With --browser, the device is the keypad
# page itself in headless chromium at a phone's size, touched as a user would
# (web_page_driver.py): the phone's screen on the page, the car driven forward by 1, a second
# page turned away, the browser frozen (SIGSTOP) holding 1 and 2 and the car stopped within 1.5 s.
#
# Usage: smartphone_e2e.sh [--wine] [--browser] deskcar [KEEP]
# KEEP: a folder that receives the screenshots and logs.
set -euo pipefail

arguments=("$@")
wine=0
browser=0
while [[ $1 == --* ]]; do
    case $1 in
    --wine) wine=1 ;;
    --browser) browser=1 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
deskcar=$1
keep=${2:-}
here=$(cd "$(dirname "$0")" && pwd)

# The page listens on the default route's address; in a namespace of its own there is none.
if [[ -z ${DESKCAR_PRIVATE_NETWORK:-} ]]; then
    if ! unshare -n true 2>/dev/null && ! unshare -rn true 2>/dev/null; then
        echo "skipped: no private network namespace (unshare -n) for the page to listen in"
        exit 77
    fi
    flags=-n
    unshare -n true 2>/dev/null || flags=-rn
    exec env DESKCAR_PRIVATE_NETWORK=1 unshare $flags "$0" "${arguments[@]}"
fi
ip link set lo up 2>/dev/null || true

# shellcheck source=tests/e2e/lib/x11.sh
source "$here/lib/x11.sh"
need_tools Xvfb xdotool xwininfo zbarimg /usr/bin/python3
if [[ $browser -eq 1 ]]; then need_tools /usr/bin/chromium; fi
start_work
keep_artefacts "$keep"

start_x 1280x1024
run=()
if [[ $wine -eq 1 ]]; then
    # shellcheck source=tests/wine/lib/wine.sh
    source "$here/../wine/lib/wine.sh"
    start_wine_session
    run=(wine_run)
fi
make_background 1280x1024 "$work/background.png"
check "the X server shows the known background" set_background "$work/background.png"
private_folders

"${run[@]}" "$deskcar" >"$work/deskcar-stdout.txt" 2>"$work/deskcar-stderr.txt" &
deskcar_pid=$!
pids+=("$deskcar_pid")
check "deskcar shows" wait_for 30 window_viewable deskcar
sleep 0.5
shot "$work/before.png"

pick_smartphone_entry "$work/list.png"
check "the open list shows all its rows, down to the fifteenth" \
    not same_area "$work/before.png" "$work/list.png" "$last_list_row"
shot "$work/picked.png"
xdotool mousemove "${go_at[@]}" click 1

check "the pane shows the page's address as a code a phone reads" \
    wait_for 20 shows_code "$work/code.png"
address=$(qr_text "$work/code.png")
echo "the code reads $address"
check "an address on the loopback address, with a 22-character secret in its fragment" \
    test "$(sed -E 's@^http://127\.0\.0\.1:[0-9]+/#[A-Za-z0-9_-]{22}$@ok@' <<<"$address")" == ok
# The car at its start: no part of the code or its words there.
check "the car's start is clear" same_area "$work/before.png" "$work/code.png" 60x124+482+322

moved() { test -f "$work/leg-1.png" && not same_area "$work/before.png" "$work/leg-1.png" "$1"; }

# The handshake is done 3.5 s after "Go !!".
sleep 4
if [[ $browser -eq 1 ]]; then
    check "the browser plays the page" /usr/bin/python3 "$here/web_page_driver.py" "$address" "$work"
    check "the car drove away from its start while 1 was held" moved 60x124+482+322
    xdotool mousemove 36 20 click 1
    check "deskcar ends" wait_for 30 ended "$deskcar_pid"
    if [[ $wine -eq 1 ]]; then stop_wine_session; fi
    finish
    exit 0
fi
check "a device plays the keypad page" \
    /usr/bin/python3 "$here/smartphone_driver.py" "$address" "$work"
no_code() { test -f "$1" && test -z "$(qr_text "$1")"; }
check "once a device holds the keypad the code gives way" no_code "$work/joined.png"
check "the car drove away from its start while 1 was held" moved 60x124+482+322
check "when the device leaves, the code comes back" test "$(qr_text "$work/left.png")" == "$address"

# A device that holds the keypad as deskcar ends hears it going away, rather than a dropped
# connection.
/usr/bin/python3 "$here/smartphone_driver.py" --hear-close "$address" >"$work/hear-close.txt" &
hearer=$!
pids+=("$hearer")
check "another device holds the keypad" wait_for 10 grep -q '^joined' "$work/hear-close.txt"
xdotool mousemove 36 20 click 1
check "deskcar ends" wait_for 30 ended "$deskcar_pid"
wait "$hearer" || true
echo "the device heard: $(tail -n1 "$work/hear-close.txt")"
check "the device heard \"going away\" (1001)" grep -qx 'close 1001' "$work/hear-close.txt"
if [[ $wine -eq 1 ]]; then stop_wine_session; fi
authority=${address#http://}
authority=${authority%%/*}
port_open() { (exec 5<>"/dev/tcp/${authority%:*}/${authority#*:}") 2>/dev/null; }
check "its page is no longer served" not port_open
finish
