#!/usr/bin/env bash
# Touch-to-line latency of the keypad page: from a touch in headless chromium (at a phone's
# size, on the loopback address) to the key report's first and last byte read at the other end
# of the virtual phone's port, with the phone's output in bursts and then paced at 9600 baud,
# side by side with the report's line time.
#
# Usage: bench/web_latency.sh [DESKCAR_PHONE [TOUCHES]]
#        (default: the release build's phone, 100 touches: 100 presses and 100 releases)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
phone=${1:-$root/build/release/tools/phone/deskcar-phone}
touches=${2:-100}

source "$root/tests/e2e/lib/x11.sh"
need_tools /usr/bin/chromium /usr/bin/python3
start_work
private_folders

measure() { # LABEL, then phone options
    local label=$1
    shift
    rm -f "$work/address"
    # No display: the phone serves its page without a window.
    env -u DISPLAY -u WAYLAND_DISPLAY "$phone" --port COM1 --web --listen 127.0.0.1:0 \
        --print-address 3 "$@" 3>"$work/address" >"$work/phone-$label.log" 2>/dev/null &
    local phone_pid=$!
    pids+=("$phone_pid")
    wait_for 5 test -s "$work/address"
    /usr/bin/python3 "$here/web_latency.py" "$(<"$work/address")" \
        "$XDG_RUNTIME_DIR/deskcar/ports/COM1" "$label" "$touches"
    kill "$phone_pid"
    wait "$phone_pid" 2>/dev/null || true
}

echo "touch on the page to the report on the line, $touches presses and $touches releases"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure burst --burst
measure paced
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "line time of one report at 9600 baud: 14.6 ms (paced output sends it so; burst at once)"
