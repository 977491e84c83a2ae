#!/usr/bin/env bash
# deskcar.exe under Wine with a phone that stops reading while it taps # every 20 ms, as
# `bench/link_stress.sh stall` does for the Linux build: the phone (bench/link_stress.py) on a
# pseudo-terminal that Wine's COM1 leads to, under a private Xvfb; the frames a second and the
# longest gap between frames meanwhile (the X server's damage reports, bench/phone_frames.py),
# and when deskcar gives the link up.
#
# Usage: bench/windows/link_stall.sh [SECONDS [DESKCAR_EXE]]
#   SECONDS: the longest the phone stalls (default 60); DESKCAR_EXE: by default the windows
#   preset's build/windows/app/win32/deskcar.exe. WINEPREFIX: a prefix to use (by default
#   build/windows/wineprefix, which tests/wine/run.sh makes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
seconds=${1:-60}
deskcar=${2:-$root/build/windows/app/win32/deskcar.exe}
export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}
[[ -x $deskcar || -f $deskcar ]] || { echo "no $deskcar: build the windows preset" >&2; exit 2; }

source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo /usr/bin/python3
start_work
source "$root/tests/wine/lib/wine.sh"
trap 'stop_wine_session; cleanup' EXIT
start_x 1280x1024
start_wine_session
make_background 1280x1024 "$work/background.png"
set_background "$work/background.png" || true
export XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

frames=$work/frames.txt
: >"$frames"
# The phone first: Wine's COM1 is made to lead to its pseudo-terminal before deskcar starts.
/usr/bin/python3 "$root/bench/link_stress.py" stall "$seconds" 0 "$frames" >"$work/stress.txt" &
stress_pid=$!
pids+=("$stress_pid")
wait_for 10 grep -q ready "$work/stress.txt"
device=$(readlink -f "$XDG_RUNTIME_DIR/deskcar/ports/COM1")
wine_run reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$device" /f >/dev/null 2>&1
ln -sfn "$device" "$WINEPREFIX/dosdevices/com1"

wine_run "$deskcar" >"$work/deskcar-stdout.txt" 2>"$work/deskcar-stderr.txt" &
pids+=("$!")
wait_for 120 window_viewable Form1
sleep 0.5
/usr/bin/python3 "$root/bench/phone_frames.py" "$(xdotool search --name '^Form1$' | head -1)" \
    >"$frames" 2>/dev/null &
pids+=("$!")
wait_for 5 grep -q ready "$frames"
pick_port 0
xdotool mousemove "${go_at[@]}" click 1

echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
status=0
wait "$stress_pid" || status=$?
grep -v '^ready$' "$work/stress.txt"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
