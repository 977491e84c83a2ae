#!/usr/bin/env bash
# The keypad server under floods (bench/web_floods.py): a controller flooding pings without
# reading, then reconnecting and slow connections while the page is loaded and a controller
# joins; the phone's RSS, CPU, and loads and joins out of N. Loopback only.
#
# Usage: bench/web_floods.sh [DESKCAR_PHONE [SECONDS [TRIES [other|same]]]]
#        (default: the release build's phone, 20 s floods, 10 tries, floods from other addresses)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
phone=${1:-$root/build/release/tools/phone/deskcar-phone}
seconds=${2:-20}
tries=${3:-10}
from=${4:-other}

source "$root/tests/e2e/lib/x11.sh"
need_tools /usr/bin/python3
start_work
private_folders

# No display: the phone serves its page without a window.
env -u DISPLAY -u WAYLAND_DISPLAY "$phone" --port COM1 --burst --web --listen 127.0.0.1:0 \
    --print-address 3 3>"$work/address" >"$work/phone.log" 2>/dev/null &
phone_pid=$!
pids+=("$phone_pid")
wait_for 5 test -s "$work/address"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
/usr/bin/python3 "$here/web_floods.py" "$(<"$work/address")" "$phone_pid" "$seconds" "$tries" "$from"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "the phone's log: $(wc -l <"$work/phone.log") lines, $(wc -c <"$work/phone.log") bytes"
kill "$phone_pid"
wait "$phone_pid" 2>/dev/null || true
