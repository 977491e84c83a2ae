#!/usr/bin/env bash
# deskcar.exe under Wine beside the Linux build of deskcar, on the same machine in the same run,
# each under a private Xvfb and driven by the virtual phone:
#   - CPU while driving at 50 frames a second (speed 3, the phone holding 1 and then 2, so the
#     car circles) over 10 s: utime + stime from /proc/PID/stat, as a share of one core; under
#     Wine the wineserver's share beside it, as it carries every message and timer;
#   - start to first frame, warm: bench/first_frame_watch.cpp spawns the program and polls a
#     rectangle of the screen until it shows the first frame; one cold run first, then RUNS;
#   - the real intervals of the 10 and 20 ms timers, p50 and p99 (timer_intervals);
#   - peak memory: VmHWM of the process after the drive (under Wine: the process that runs
#     deskcar.exe, its working set and Wine's own libraries together).
# Usage: bench/windows/windows_perf.sh   (builds the release and windows-release presets)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${RUNS:-5}

cmake --preset release >/dev/null
cmake --build --preset release --target deskcar deskcar-phone first_frame_watch timer_intervals >&2
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target deskcar timer_intervals >&2
linux_deskcar=$root/build/release/app/deskcar
phone=$root/build/release/tools/phone/deskcar-phone
watch=$root/build/release/bench/first_frame_watch
linux_timers=$root/build/release/bench/windows/timer_intervals
exe=$root/build/windows-release/app/win32/deskcar.exe
exe_timers=$root/build/windows-release/bench/windows/timer_intervals.exe

source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
export WINEPREFIX=$work/wineprefix
source "$root/tests/windows/lib/wine.sh"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
trap 'stop_wine_session; cleanup' EXIT

hz=$(getconf CLK_TCK)
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
# Percent of one core that each PID used over the same SECONDS.
cpu_percents() { # SECONDS PID...
    local seconds=$1 pid
    shift
    local before=()
    for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
    sleep "$seconds"
    local i=0 out=()
    for pid in "$@"; do
        out+=("$(awk -v d=$(($(cpu_ticks "$pid") - before[i])) -v hz="$hz" -v s="$seconds" \
            'BEGIN {printf "%.2f", 100 * d / hz / s}')")
        i=$((i + 1))
    done
    echo "${out[*]}"
}
our_wineserver() {
    local pid
    for pid in $(pgrep -f wineserver); do
        if tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
            echo "$pid"
            return
        fi
    done
}

start_x 1280x1024
start_wine_session
convert -size 1280x1024 gradient:'#1d4e89'-'#7fb2e5' "$work/desktop.png"
set_background "$work/desktop.png" || true

cat >"$work/drive.txt" <<'SCRIPT'
expect AT+CMER=3,2 20000
press 1
wait 200
press 2
wait 60000
SCRIPT

drive() { # NAME PROGRAM...: sets cpu, server_cpu, rss
    local name=$1
    shift
    "$phone" --port COM1 --script "$work/drive.txt" >"$work/phone-$name.log" &
    local phone_pid=$!
    pids+=("$phone_pid")
    wait_for 5 test -L "$XDG_RUNTIME_DIR/deskcar/ports/COM1"
    local device
    device=$(readlink -f "$XDG_RUNTIME_DIR/deskcar/ports/COM1")
    wine_run reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$device" /f >/dev/null 2>&1
    ln -sfn "$device" "$WINEPREFIX/dosdevices/com1"
    "$@" 2>"$work/$name.log" &
    local pid=$!
    pids+=("$pid")
    wait_for 15 window_viewable Form1
    sleep 0.5
    xdotool mousemove 414 399 click 1
    sleep 0.5
    xdotool mousemove 400 419 click 1
    sleep 0.3
    xdotool mousemove 444 424 click 1
    wait_for 15 grep -q '"event":"key".*"sent":true' "$work/phone-$name.log" ||
        { echo "$name did not start driving" >&2; exit 1; }
    sleep 1
    local server
    server=$(our_wineserver)
    if [[ $name == wine && -n $server ]]; then
        read -r cpu server_cpu <<<"$(cpu_percents 10 "$pid" "$server")"
    else
        read -r cpu <<<"$(cpu_percents 10 "$pid")"
        server_cpu=-
    fi
    rss=$(peak_rss_kb "$pid")
    xdotool mousemove 44 28 click 1
    wait_for 10 ended "$pid" || kill "$pid"
    kill "$phone_pid" 2>/dev/null || true
    wait "$phone_pid" 2>/dev/null || true
}

drive linux "$linux_deskcar"
linux_cpu=$cpu linux_rss=$rss
drive wine "$root/tests/windows/wine_run.sh" "$exe"
wine_cpu=$cpu wine_server_cpu=$server_cpu wine_rss=$rss

"$watch" 482 320 60 130 "$runs" -- "$linux_deskcar" >"$work/start-linux.txt"
"$watch" 482 320 60 130 "$runs" -- "$root/tests/windows/wine_run.sh" "$exe" >"$work/start-wine.txt"
median() { awk '/^run / {print $3}' "$1" | sort -n | awk '{v[NR] = $1} END {
    printf "%.1f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

read_timer() { # FILE INTERVAL FIELD
    awk -v i="$2 ms:" -v f="$3" 'index($0, i) == 1 {for (n = 1; n < NF; n++) if ($n == f) print $(n + 1)}' "$1"
}
"$linux_timers" 5 >"$work/timers-linux.txt" 2>/dev/null
wine_run "$exe_timers" 5 | tr -d '\r' >"$work/timers-wine.txt"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
row() { printf '%-42s %8s %12s %12s %8s\n' "$@"; }
echo
echo "deskcar $(git describe --always --dirty 2>/dev/null || echo '?'): deskcar.exe under" \
    "$(/usr/lib/wine/wine64 --version 2>/dev/null || echo Wine) beside the Linux build;" \
    "Xvfb 1280x1024x24; $(nproc) cores; warm runs: $runs"
row figure goal Wine Linux ratio
row "CPU % of one core, driving 50 fps, 10 s" "<= 3" "$wine_cpu" "$linux_cpu" \
    "$(ratio "$wine_cpu" "$linux_cpu")"
row "  wineserver's CPU % meanwhile" - "$wine_server_cpu" - -
row "start to first frame, warm median (ms)" "<= 150" "$(median "$work/start-wine.txt")" \
    "$(median "$work/start-linux.txt")" \
    "$(ratio "$(median "$work/start-wine.txt")" "$(median "$work/start-linux.txt")")"
for interval in 10 20; do
    for p in p50 p99; do
        w=$(read_timer "$work/timers-wine.txt" $interval $p)
        l=$(read_timer "$work/timers-linux.txt" $interval $p)
        row "$interval ms timer, real interval $p (ms)" - "$w" "$l" "$(ratio "$w" "$l")"
    done
done
row "peak memory, VmHWM (MB)" "<= 60" "$(mb "$wine_rss")" "$(mb "$linux_rss")" \
    "$(ratio "$wine_rss" "$linux_rss")"
