#!/usr/bin/env bash
# deskcar's own keypad page under floods (bench/web_floods.py, the virtual phone's flood bench):
# deskcar under a private Xvfb, in a private network namespace so that its page listens on the
# loopback address, its smartphone entry picked and "Go !!" pressed, the page's address read off
# the pane's QR code (zbarimg); then a controller flooding pings without reading, and
# reconnecting and slow connections while the page is loaded and a controller joins. Prints
# deskcar's RSS and CPU beside the loads and joins out of TRIES, and deskcar's frames meanwhile.
#
# Usage: bench/smartphone_floods.sh [--wine] [DESKCAR [SECONDS [TRIES [other|same]]]]
#        (default: the release build's deskcar, 20 s floods, 10 tries, floods from other addresses;
#        with --wine, build/windows-release/app/win32/deskcar.exe under Wine, WINEPREFIX
#        defaulting to build/windows/wineprefix, which tests/wine/run.sh makes, and the RSS and
#        CPU are deskcar.exe's process's)
set -euo pipefail
arguments=("$@")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
wine=0
if [[ ${1:-} == --wine ]]; then
    wine=1
    shift
fi
if [[ -z ${DESKCAR_PRIVATE_NETWORK:-} ]]; then
    flags=-n
    unshare -n true 2>/dev/null || flags=-rn
    exec env DESKCAR_PRIVATE_NETWORK=1 unshare $flags "$0" "${arguments[@]}"
fi
ip link set lo up 2>/dev/null || true
if [[ $wine -eq 1 ]]; then
    deskcar=${1:-$root/build/windows-release/app/win32/deskcar.exe}
    export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}
else
    deskcar=${1:-$root/build/release/app/deskcar}
fi
deskcar=$(realpath "$deskcar")
seconds=${2:-20}
tries=${3:-10}
from=${4:-other}

source "$root/tests/e2e/lib/x11.sh"
need_tools /usr/bin/python3 Xvfb xdotool zbarimg
start_work
private_folders
start_x 1280x1024

run=()
if [[ $wine -eq 1 ]]; then
    source "$root/tests/wine/lib/wine.sh"
    start_wine_session
    run=(wine_run)
fi
"${run[@]}" "$deskcar" >"$work/deskcar.out" 2>&1 &
deskcar_pid=$!
pids+=("$deskcar_pid")
wait_for 60 window_viewable deskcar
sleep 0.5
process=$deskcar_pid
# wine_run's child is Wine's loader; the program's own process is named after it. Others may
# run deskcar.exe in prefixes of their own at the same time.
ours() {
    local p
    for p in $(pgrep -x deskcar.exe); do
        tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX" && echo "$p"
    done | tail -n1
}
if [[ $wine -eq 1 ]]; then
    wait_for 10 test -n "$(ours)"
    process=$(ours)
fi
pick_smartphone_entry ""
xdotool mousemove "${go_at[@]}" click 1
wait_for 20 shows_code "$work/code.png" || true
address=$(qr_text "$work/code.png")
[[ -n $address ]] || { echo "no code on the pane" >&2; exit 1; }
# The handshake, done 3.5 s after "Go !!".
sleep 4
echo "deskcar: $deskcar (pid $process), page $address"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
/usr/bin/python3 "$here/web_floods.py" "$address" "$process" "$seconds" "$tries" "$from"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
kill "$deskcar_pid"
wait "$deskcar_pid" 2>/dev/null || true
[[ $wine -eq 0 ]] || stop_wine_session
