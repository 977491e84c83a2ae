#!/usr/bin/env bash
# Touch-to-frame latency of the smartphone entry: deskcar serving its own keypad page, the page
# in headless chromium at a phone's size, from a touch on the page to the first frame on the X
# server that shows its effect, at speed 3 (a drive tick every 20 ms); and deskcar's CPU share
# and memory while it serves the page and one page steers.
#
# In a private network namespace (only the loopback address, so the page listens there),
# deskcar runs under a private Xvfb; the smartphone entry is picked as a user would, and the
# page's address is read off the pane's QR code with zbarimg. smartphone_latency.py touches 1
# and 4 by turns, TOUCHES touches in all (default 200); phone_frames.py records when the X
# server sees each area of deskcar's window drawn (XDamage), and phone_latency.py pairs each
# touch with the first frame that shows the car moving (a press) or standing (a release).
# Beside it, in the same run: bench/phone_latency.sh's figures for the virtual phone on a
# pseudo-terminal, with deskcar's CPU and memory (with --wine, deskcar.exe's, the
# pseudo-terminal led to Wine's COM1; the virtual phone is the release build's).
#
# Resolution: a touch's time is the wall clock just before its DevTools command is written;
# a frame's, when its damage report reached phone_frames.py. Xvfb has no display refresh.
# CPU: utime + stime of deskcar's process from /proc over the whole steering, in ticks of
# 1/CLK_TCK s; under Wine, of deskcar.exe's process (wineserver's share is not in it).
#
# Usage: bench/smartphone_latency.sh [--wine] [DESKCAR [TOUCHES]]
#        (default: the release build, build/release/app/deskcar; with --wine,
#        build/windows-release/app/win32/deskcar.exe, WINEPREFIX defaulting to
#        build/windows/wineprefix, which tests/wine/run.sh makes)
# With SMARTPHONE_LATENCY_KEEP=FOLDER, the logs, frame records and the code's screenshot are
# copied there.
set -euo pipefail
arguments=("$@")
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
wine=0
if [[ ${1:-} == --wine ]]; then
    wine=1
    shift
fi
if [[ $wine -eq 1 ]]; then
    deskcar=${1:-$root/build/windows-release/app/win32/deskcar.exe}
    export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}
else
    deskcar=${1:-$root/build/release/app/deskcar}
fi
touches=${2:-200}
deskcar=$(realpath "$deskcar")

# The page listens on the default route's address; in a namespace of its own there is none.
if [[ -z ${DESKCAR_PRIVATE_NETWORK:-} ]]; then
    flags=-n
    unshare -n true 2>/dev/null || flags=-rn
    exec env DESKCAR_PRIVATE_NETWORK=1 unshare $flags "$0" "${arguments[@]}"
fi
ip link set lo up 2>/dev/null || true

# shellcheck source=tests/e2e/lib/x11.sh
source "$root/tests/e2e/lib/x11.sh"
# shellcheck source=bench/lib/measure.sh
source "$here/lib/measure.sh"
need_tools Xvfb xdotool xwininfo zbarimg /usr/bin/python3 /usr/bin/chromium
start_work
start_desktop 1280x1024
run=()
if [[ $wine -eq 1 ]]; then
    source "$root/tests/wine/lib/wine.sh"
    start_wine_session
    run=(wine_run)
fi

"${run[@]}" "$deskcar" >"$work/deskcar-stdout.txt" 2>"$work/deskcar-stderr.txt" &
deskcar_pid=$!
pids+=("$deskcar_pid")
wait_for 60 window_viewable deskcar || {
    echo "deskcar did not show:" >&2
    cat "$work/deskcar-stderr.txt" >&2
    exit 1
}
sleep 0.5
if [[ $wine -eq 1 ]]; then
    # wine_run's child is Wine's loader; the program's own process is named after it.
    wait_for 10 pgrep -n -x deskcar.exe >/dev/null
    process=$(pgrep -n -x deskcar.exe)
else
    process=$deskcar_pid
fi

pick_smartphone_entry ""
xdotool mousemove "${go_at[@]}" click 1
wait_for 30 shows_code "$work/code.png" || {
    echo "the pane showed no code: see $work/code.png" >&2
    if [[ -n ${SMARTPHONE_LATENCY_KEEP:-} ]]; then
        mkdir -p "$SMARTPHONE_LATENCY_KEEP"
        cp "$work"/code.png "$work"/deskcar-std*.txt "$SMARTPHONE_LATENCY_KEEP"/
    fi
    exit 1
}
address=$(qr_text "$work/code.png")
# The handshake is done 3.5 s after "Go !!".
sleep 4

/usr/bin/python3 "$here/phone_frames.py" "$(deskcar_window)" >"$work/frames.txt" &
frames_pid=$!
pids+=("$frames_pid")
wait_for 5 grep -q ready "$work/frames.txt"
rss_serving=$(awk '/^VmRSS:/ {print $2}' "/proc/$process/status")
ticks_before=$(cpu_ticks "$process")
started=$(date +%s.%N)
/usr/bin/python3 "$here/smartphone_latency.py" "$address" "$work/touches.log" "$touches"
ended_at=$(date +%s.%N)
ticks_after=$(cpu_ticks "$process")
rss_steady=$(awk '/^VmRSS:/ {print $2}' "/proc/$process/status")
# The kernel updates the high-water mark lazily: it can lag a reading of VmRSS.
rss_peak=$(printf '%s\n' "$(peak_rss_kb "$process")" "$rss_serving" "$rss_steady" | sort -n | tail -n1)
kill "$frames_pid"

label=linux
[[ $wine -eq 1 ]] && label=wine
echo "touch to frame, $touches touches of 1 and 4 at speed 3 (drive tick 20 ms), $label"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
/usr/bin/python3 "$here/phone_latency.py" "$work/touches.log" "$work/frames.txt" "$label"
awk -v d=$((ticks_after - ticks_before)) -v hz="$ticks_per_second" -v a="$started" \
    -v b="$ended_at" -v serving="$rss_serving" -v steady="$rss_steady" -v peak="$rss_peak" \
    'BEGIN {printf "deskcar while one page steers: CPU %.1f%% of one core over %.1f s;" \
        " RSS %.1f MB serving before the touches, %.1f MB after, peak %.1f MB\n",
        100 * d / hz / (b - a), b - a, serving / 1024, steady / 1024, peak / 1024}'

if [[ -n ${SMARTPHONE_LATENCY_KEEP:-} ]]; then
    mkdir -p "$SMARTPHONE_LATENCY_KEEP"
    cp "$work"/touches.log "$work"/frames.txt "$work"/code.png "$work"/deskcar-std*.txt \
        "$SMARTPHONE_LATENCY_KEEP"/
fi
xdotool mousemove 36 20 click 1
wait_for 30 ended "$deskcar_pid" || true
if [[ $wine -eq 1 ]]; then
    stop_wine_session
    echo "beside it, the virtual phone on a pseudo-terminal led to Wine's COM1 (bench/phone_latency.sh --wine):"
    "$here/phone_latency.sh" --wine "$deskcar" "$root/build/release/tools/phone/deskcar-phone" \
        "$touches"
else
    echo "beside it, the virtual phone on a pseudo-terminal (bench/phone_latency.sh):"
    "$here/phone_latency.sh" "$deskcar" "$(dirname "$(dirname "$deskcar")")/tools/phone/deskcar-phone" \
        "$touches"
fi
