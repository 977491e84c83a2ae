#!/usr/bin/env bash
# The phone link under abuse, with the figures: deskcar connected to a misbehaving phone
# (link_stress.py) on a pseudo-terminal, under a private Xvfb.
#
#   soak   SECONDS (default 600): random key reports, reports cut in pieces, malformed reports
#          and garbage at random intervals; deskcar's RSS growth after a 30 s warm-up (goal
#          <= 1 MiB), its CPU, and whether it is still running and connected at the end.
#   flood  MIB (default 1): that much garbage as fast as the line takes it while the car
#          drives in a circle; frames a second before and during the flood (from the X
#          server's damage reports, phone_frames.py); then "Exit" clicked during a second
#          flood, and how long deskcar took to end (goal <= 1 s).
#   stall  SECONDS (default 180): the phone stops reading while it taps # every 20 ms, so
#          deskcar's speed commands fill the line and then fail: frames a second and the
#          longest gap between frames meanwhile, and when deskcar gives the link up.
#
# Usage: bench/link_stress.sh soak|flood|stall [AMOUNT [DESKCAR]]
#        (default: the release build, build/release/app/deskcar)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
mode=$1
amount=${2:-}
deskcar=${3:-$root/build/release/app/deskcar}
case $mode in
soak) amount=${amount:-600} ;;
flood) amount=${amount:-1} ;;
stall) amount=${amount:-180} ;;
*)
    echo "usage: $0 soak|flood|stall [AMOUNT [DESKCAR]]" >&2
    exit 2
    ;;
esac

source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo /usr/bin/python3
start_work
start_desktop 1280x1024

"$deskcar" 2>"$work/deskcar.err" &
deskcar_pid=$!
pids+=("$deskcar_pid")
wait_for 10 window_viewable deskcar
sleep 0.5

frames=$work/frames.txt
if [[ $mode != soak ]]; then
    /usr/bin/python3 "$here/phone_frames.py" "$(xdotool search --name '^deskcar$' | head -1)" \
        >"$frames" 2>/dev/null &
    pids+=("$!")
    wait_for 5 grep -q ready "$frames"
fi

/usr/bin/python3 "$here/link_stress.py" "$mode" "$amount" "$deskcar_pid" "$frames" \
    >"$work/stress.txt" &
stress_pid=$!
pids+=("$stress_pid")
wait_for 10 grep -q ready "$work/stress.txt"
xdotool mousemove 414 399 click 1
sleep 0.5
xdotool mousemove 400 419 click 1
sleep 0.3
xdotool mousemove 444 424 click 1

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
wait "$stress_pid" || status=$?
grep -v '^ready$' "$work/stress.txt"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [[ -s $work/deskcar.err ]]; then
    echo "deskcar's standard error:"
    cat "$work/deskcar.err"
fi
exit "$status"
