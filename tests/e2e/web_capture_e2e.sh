#!/usr/bin/env bash
# A passive capture of a whole keypad session holds no secret, and sending its frames again on
# a new connection drives nothing. Everything runs in a private network namespace of its own
# (its loopback only): the virtual phone serves its page there without a window, tcpdump
# captures the loopback interface, and headless chromium plays the page (web_capture.py).
#
# Usage: web_capture_e2e.sh deskcar-phone
set -euo pipefail
phone=$1
here=$(cd "$(dirname "$0")" && pwd)

if [[ -z ${DESKCAR_CAPTURE_NAMESPACE:-} ]]; then
    command -v unshare >/dev/null || { echo "skipped: unshare is not installed"; exit 77; }
    # As root a network namespace of our own; otherwise one in a user namespace of our own,
    # where the capture is allowed too.
    as_root=()
    [[ $(id -u) -eq 0 ]] || as_root=(--map-root-user)
    if ! unshare "${as_root[@]}" --net true 2>/dev/null; then
        echo "skipped: no private network namespace can be made here"
        exit 77
    fi
    exec env DESKCAR_CAPTURE_NAMESPACE=1 unshare "${as_root[@]}" --net "$0" "$@"
fi

# shellcheck source=tests/e2e/lib/x11.sh
source "$here/lib/x11.sh"
need_tools ip tcpdump /usr/bin/chromium /usr/bin/python3
start_work
keep_artefacts "" '*.log' '*.txt' '*.pcap'
private_folders
ip link set lo up

tcpdump -i lo -U -w "$work/session.pcap" tcp >"$work/tcpdump.txt" 2>&1 &
tcpdump_pid=$!
pids+=("$tcpdump_pid")
check "tcpdump captures the loopback interface" wait_for 10 grep -q "listening on lo" "$work/tcpdump.txt"

env -u DISPLAY -u WAYLAND_DISPLAY "$phone" --port COM1 --burst --web --listen 127.0.0.1:0 \
    --print-address 3 3>"$work/address.txt" >"$work/phone.log" 2>"$work/phone-stderr.txt" &
phone_pid=$!
pids+=("$phone_pid")
check "the phone gives the page's address" wait_for 30 test -s "$work/address.txt"
address=$(<"$work/address.txt")

keys() { grep -c '"event":"key"' "$work/phone.log" || true; }
check "a session is played in the browser" /usr/bin/python3 "$here/web_capture.py" drive "$address"
played=$(keys)
check "the session's keys reached the phone" test "$played" -ge 4
sleep 0.5
kill -INT "$tcpdump_pid"
check "tcpdump ends" wait_for 10 ended "$tcpdump_pid"

check "the capture gives no secret away and its frames replayed drive nothing" \
    /usr/bin/python3 "$here/web_capture.py" check "$address" "$work/session.pcap"
check "the replay pressed no key" test "$(keys)" == "$played"
kill -TERM "$phone_pid"
check "the phone ends" wait_for 30 ended "$phone_pid"
finish
