#!/usr/bin/env bash
# deskcar's cost on a desktop, measured under a private Xvfb and set side by side with a Qt
# window that does nothing (bench/idle_qt_window.cpp):
#   - CPU while driving at 50 frames a second (speed 3, the virtual phone holding 1 and then
#     2, so the car circles on screen) over 10 s: utime + stime from /proc/PID/stat, as a
#     share of one core; the X server's share over the same 10 s beside it;
#   - start to first frame, warm: bench/first_frame_watch.cpp spawns the program and polls a
#     rectangle of the screen every 2 ms until it shows what the program settles on (the car
#     and the bubble; the idle window's colour); one cold run first, then RUNS warm ones;
#   - peak RSS: VmHWM from /proc/PID/status after the drive (after 5 s of idling for the
#     baseline).
# Usage: bench/desktop_perf.sh [BUILD_DIR]
#   Without BUILD_DIR it configures and builds the release preset (build/release). The
#   figures are printed in one table at the end: figure, goal, measured, baseline, ratio.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-10}

if [[ $# -ge 1 ]]; then
    build=$(cd "$1" && pwd)
else
    cmake --preset release >/dev/null
    cmake --build --preset release --target deskcar deskcar-phone idle_qt_window \
        first_frame_watch
    build=$root/build/release
fi
deskcar=$build/app/deskcar
phone=$build/tools/phone/deskcar-phone
idle=$build/bench/idle_qt_window
watch=$build/bench/first_frame_watch
for program in "$deskcar" "$phone" "$idle" "$watch"; do
    [[ -x $program ]] || {
        echo "missing: $program" >&2
        exit 2
    }
done
if ! grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
    echo "warning: $build is not a Release build; the figures will not be representative" >&2
fi

# shellcheck source=tests/e2e/lib/x11.sh
source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
private_folders

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; } # utime + stime, after "(comm)"
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
# Percent of one core that PID used over the next SECONDS.
cpu_percent() { # PID SECONDS
    local a b
    a=$(cpu_ticks "$1")
    sleep "$2"
    b=$(cpu_ticks "$1")
    awk -v d=$((b - a)) -v hz="$ticks_per_second" -v s="$2" 'BEGIN {printf "%.2f", 100 * d / hz / s}'
}
# The same for two processes over the same seconds.
cpu_percent_pair() { # PID1 PID2 SECONDS
    local a1 a2 b1 b2
    a1=$(cpu_ticks "$1")
    a2=$(cpu_ticks "$2")
    sleep "$3"
    b1=$(cpu_ticks "$1")
    b2=$(cpu_ticks "$2")
    awk -v d1=$((b1 - a1)) -v d2=$((b2 - a2)) -v hz="$ticks_per_second" -v s="$3" \
        'BEGIN {printf "%.2f %.2f", 100 * d1 / hz / s, 100 * d2 / hz / s}'
}

start_x 1280x1024
convert -size 1280x1024 gradient:'#1d4e89'-'#7fb2e5' -fill '#81b29a' \
    -draw 'circle 300,760 300,880' "$work/desktop.png"
set_background "$work/desktop.png" || true

# --- deskcar, driving ----------------------------------------------------------------------
# 1 must reach a drive tick as the last key before 2 takes its place: only then is the car
# driving forward while 2 turns it.
cat >"$work/drive.txt" <<'EOF'
expect AT+CMER=3,2 20000
press 1
wait 200
press 2
wait 60000
EOF
"$phone" --port COM1 --script "$work/drive.txt" >"$work/phone.log" &
phone_pid=$!
pids+=("$phone_pid")
wait_for 5 test -L "$XDG_RUNTIME_DIR/deskcar/ports/COM1"

"$deskcar" 2>"$work/deskcar.log" &
deskcar_pid=$!
pids+=("$deskcar_pid")
wait_for 10 window_viewable Form1
sleep 0.5
pick_com1_and_go
driving() { grep -q '"event":"key".*"sent":true' "$work/phone.log"; }
if ! wait_for 15 driving; then
    echo "deskcar did not start driving; the phone's log:" >&2
    cat "$work/phone.log" >&2
    exit 1
fi
sleep 1
shot "$work/drive1.png"
sleep 0.3
shot "$work/drive2.png"
moved=$(compare -metric AE "$work/drive1.png" "$work/drive2.png" null: 2>&1 || true)
read -r drive_cpu xvfb_drive_cpu <<<"$(cpu_percent_pair "$deskcar_pid" "$xvfb_pid" 10)"
drive_rss=$(peak_rss_kb "$deskcar_pid")
xdotool mousemove 44 28 click 1
wait_for 5 ended "$deskcar_pid" || kill "$deskcar_pid"
kill "$phone_pid" 2>/dev/null || true

# --- The idle window ----------------------------------------------------------------------
"$idle" &
idle_pid=$!
pids+=("$idle_pid")
wait_for 10 window_viewable idle_qt_window
sleep 1
read -r idle_cpu xvfb_idle_cpu <<<"$(cpu_percent_pair "$idle_pid" "$xvfb_pid" 10)"
idle_rss=$(peak_rss_kb "$idle_pid")
kill "$idle_pid"
wait "$idle_pid" 2>/dev/null || true
wait_for 5 not window_viewable idle_qt_window || true

# --- Start to first frame -----------------------------------------------------------------
# Around the car at 512,384, clear of the controls; the bubble's right end is in it.
"$watch" 482 320 60 130 "$runs" -- "$deskcar" >"$work/start-deskcar.txt"
"$watch" 482 320 60 130 "$runs" -- "$idle" >"$work/start-idle.txt"
# median, min and max of the warm runs
summary() { awk '/^run / {print $3}' "$1" | sort -n | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f", m, v[1], v[NR]}'; }
read -r start_med start_min start_max <<<"$(summary "$work/start-deskcar.txt")"
read -r idle_start_med idle_start_min idle_start_max <<<"$(summary "$work/start-idle.txt")"

fresh_buffer=$(awk '/^fresh buffer:/ {print $3}' "$work/start-deskcar.txt")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }

echo
echo "deskcar $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'), $build"
echo "Xvfb 1280x1024x24; $(nproc) cores; warm runs: $runs; pixels changed on screen" \
    "in 0.3 s of driving: $moved"
printf '%-44s %10s %12s %12s %8s\n' figure goal measured baseline ratio
printf '%-44s %10s %12s %12s %8s\n' "CPU % of one core, driving 50 fps, 10 s" "<= 3" \
    "$drive_cpu" "$idle_cpu" "$(ratio "$drive_cpu" "$idle_cpu")"
printf '%-44s %10s %12s %12s %8s\n' "  the X server's CPU % meanwhile" "-" \
    "$xvfb_drive_cpu" "$xvfb_idle_cpu" "$(ratio "$xvfb_drive_cpu" "$xvfb_idle_cpu")"
printf '%-44s %10s %12s %12s %8s\n' "start to first frame, warm median (ms)" "<= 150" \
    "$start_med" "$idle_start_med" "$(ratio "$start_med" "$idle_start_med")"
printf '%-44s %10s %12s %12s %8s\n' "  fastest - slowest warm run (ms)" "-" \
    "$start_min-$start_max" "$idle_start_min-$idle_start_max" "-"
printf '%-44s %10s %12s %12s %8s\n' "  filling a fresh 5 MB buffer here (ms)" "-" \
    "$fresh_buffer" "-" "-"
printf '%-44s %10s %12s %12s %8s\n' "peak RSS, VmHWM (MB)" "<= 60" "$(mb "$drive_rss")" \
    "$(mb "$idle_rss")" "$(ratio "$drive_rss" "$idle_rss")"
