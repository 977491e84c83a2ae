#!/usr/bin/env bash
# Floods from a client that holds the keypad's secret, while the rightful page steers
# (bench/holder_floods.py): empty pongs nobody asked for, pings never read, empty continuation
# frames, each from several sockets as fast as they take them, beside a column without a flood.
# Each column prints the rightful page's let-go (a key held, the page quiet, until the release),
# fresh page loads within 3 s out of TRIES, the server's RSS before, at its peak and after, its
# CPU, and the flood's rate. Goals: every let-go <= 1.5 s, page loads >= 9/10.
#
# 1. deskcar under a private Xvfb, its smartphone entry picked and "Go !!" pressed, the page's
#    address read off the pane's QR code (zbarimg); the let-go is the first frame that shows
#    the car standing (phone_frames.py, XDamage), so its resolution is a drive tick (20 ms at
#    speed 3).
# 2. The virtual phone (--web --burst, no display), its port opened by the bench as deskcar
#    would open it; the let-go is the release reports' arrival on the line.
# Both in a private network namespace, on the loopback address.
#
# Usage: bench/holder_floods.sh [DESKCAR [DESKCAR_PHONE [SECONDS [TRIES [SOCKETS [other|same]]]]]]
#        (default: the release build's deskcar and phone, 40 s a column, 10 tries, 8 sockets,
#        the flood from another device's address)
# HOLDER_FLOODS_ONLY=deskcar or phone runs one of the two; HOLDER_FLOODS_VERBOSE=1 prints
# each try's figures as it goes.
set -euo pipefail
arguments=("$@")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
if [[ -z ${DESKCAR_PRIVATE_NETWORK:-} ]]; then
    flags=-n
    unshare -n true 2>/dev/null || flags=-rn
    exec env DESKCAR_PRIVATE_NETWORK=1 unshare $flags "$0" "${arguments[@]}"
fi
ip link set lo up 2>/dev/null || true
deskcar=${1:-$root/build/release/app/deskcar}
phone=${2:-$root/build/release/tools/phone/deskcar-phone}
seconds=${3:-40}
tries=${4:-10}
sockets=${5:-8}
from=${6:-other}
only=${HOLDER_FLOODS_ONLY:-}

source "$root/tests/e2e/lib/x11.sh"
need_tools /usr/bin/python3 Xvfb xdotool zbarimg
start_work
private_folders
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

if [[ $only != phone ]]; then
    start_x 1280x1024
    "$deskcar" >"$work/deskcar.out" 2>&1 &
    deskcar_pid=$!
    pids+=("$deskcar_pid")
    wait_for 30 window_viewable deskcar
    sleep 0.5
    pick_smartphone_entry ""
    xdotool mousemove "${go_at[@]}" click 1
    wait_for 20 shows_code "$work/code.png" || true
    address=$(qr_text "$work/code.png")
    [[ -n $address ]] || { echo "no code on the pane" >&2; exit 1; }
    # The handshake, done 3.5 s after "Go !!".
    sleep 4
    /usr/bin/python3 "$here/phone_frames.py" "$(deskcar_window)" >"$work/frames.txt" &
    frames_pid=$!
    pids+=("$frames_pid")
    wait_for 5 grep -q ready "$work/frames.txt"
    echo "1. deskcar: $deskcar (pid $deskcar_pid)"
    /usr/bin/python3 "$here/holder_floods.py" "$address" "$deskcar_pid" --frames "$work/frames.txt" \
        "$seconds" "$tries" "$sockets" "$from"
    kill "$frames_pid"
    xdotool mousemove 36 20 click 1
    wait_for 30 ended "$deskcar_pid" || kill "$deskcar_pid"
    stop_x
fi

if [[ $only != deskcar ]]; then
    env -u DISPLAY -u WAYLAND_DISPLAY "$phone" --port COM1 --burst --web --listen 127.0.0.1:0 \
        --print-address 3 3>"$work/address" >"$work/phone.log" 2>/dev/null &
    phone_pid=$!
    pids+=("$phone_pid")
    wait_for 5 test -s "$work/address"
    echo "2. the virtual phone: $phone (pid $phone_pid)"
    /usr/bin/python3 "$here/holder_floods.py" "$(<"$work/address")" "$phone_pid" \
        --line "$XDG_RUNTIME_DIR/deskcar/ports/COM1" "$seconds" "$tries" "$sockets" "$from"
    kill "$phone_pid"
    wait "$phone_pid" 2>/dev/null || true
fi
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
