#!/usr/bin/env bash
# deskcar.exe under Wine, set side by side in the same run with three Win32 windows of its size
# under Wine (bench/windows/baseline_window_win32.cpp: the floor of a drive, which only
# repaints the car's old and new boxes at 50 fps, and an idle window; and
# bench/windows/selector_floor_win32.cpp, the job's floor for start and memory: the desktop's
# picture taken as deskcar takes it and painted with the selector's combo box, button and
# label over it), with the Linux build's figures beside them; everything under one private
# Xvfb, driven by the virtual phone:
#   - CPU while driving at 50 frames a second (speed 3, the phone holding 1 and then 2, so the
#     car circles): utime + stime from /proc/PID/stat, as a share of one core, the median of
#     SAMPLES samples of SAMPLE_SECONDS; the wineserver's share beside it, as it carries every
#     message, timer and paint; deskcar.exe and the floor take ROUNDS turns each (3 by
#     default), so that the machine's drift over the minutes reaches both alike, and each
#     figure is the median of its turns' medians, the turns printed beneath;
#   - start to first frame, warm: bench/first_frame_watch.cpp spawns the program and polls a
#     rectangle of the screen until it shows the first frame; one cold run first, then RUNS,
#     in each of ROUNDS rounds that take the programs in turn; the job's floor beside it (the
#     goal: within 1.1x), and the job's floor with each DLL deskcar loads beyond it (winmm, for
#     the 1 ms timer resolution; Winsock), for what each costs; the idle window, with one push
#     button too, for what showing any text costs;
#   - the real intervals of the 10 and 20 ms timers, p50 and p99 (timer_intervals);
#   - peak memory: VmHWM of the process after the drive (under Wine: the process that runs
#     the program, its working set and Wine's own libraries together), beside the job's floor
#     (the goal: within 1.1x), its variants with winmm and Winsock, and the idle window, each
#     after SAMPLE_SECONDS shown;
#   - with SERVER_CALLS=1, the wineserver's requests a second while deskcar.exe drives and
#     while the floor runs, after the CPU samples of each turn: its read() calls under strace
#     over SAMPLE_SECONDS (each request is one read of the client's pipe; strace slows the
#     server, so no CPU figure is taken meanwhile), the median of the turns;
#     SERVER_CALLS_OUT=DIR keeps strace's tables of the last turn.
# Usage: bench/windows/windows_perf.sh   (builds the release and windows-release presets)
#   WINEPREFIX: a prefix to use (made with wineboot if it does not exist); by default a fresh
#   one in the run's scratch folder, whose first start then includes making it.
#   DESKCAR_EXE, LINUX_DESKCAR: other builds of the two programs to measure (an earlier one,
#   to set a change beside it).
#   BEFORE_EXE: an earlier deskcar.exe that drives too, in each turn after this one (the
#   median of its turns' medians printed beside this one's), to set a change beside what it
#   changed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${RUNS:-5}
samples=${SAMPLES:-5}
sample_seconds=${SAMPLE_SECONDS:-5}
rounds=${ROUNDS:-3}

cmake --preset release >/dev/null
cmake --build --preset release --target deskcar deskcar-phone first_frame_watch timer_intervals >&2
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target deskcar timer_intervals baseline_window_win32 \
    selector_floor_win32 >&2
linux_deskcar=${LINUX_DESKCAR:-$root/build/release/app/deskcar}
phone=$root/build/release/tools/phone/deskcar-phone
watch=$root/build/release/bench/first_frame_watch
linux_timers=$root/build/release/bench/windows/timer_intervals
exe=${DESKCAR_EXE:-$root/build/windows-release/app/win32/deskcar.exe}
exe_timers=$root/build/windows-release/bench/windows/timer_intervals.exe
baseline=$root/build/windows-release/bench/windows/baseline_window_win32.exe
job_floor=$root/build/windows-release/bench/windows/selector_floor_win32.exe

source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo
start_work
export WINEPREFIX=${WINEPREFIX:-$work/wineprefix}
source "$root/tests/wine/lib/wine.sh"
export XDG_RUNTIME_DIR=$work/runtime XDG_CONFIG_HOME=$work/config
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME"
trap 'stop_wine_session; cleanup' EXIT

# shellcheck source=bench/lib/measure.sh
source "$root/bench/lib/measure.sh"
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
wait 600000
SCRIPT

# The wineserver's read() calls a second over SAMPLE_SECONDS, a line a turn added to
# $work/server-NAME.txt.
server_calls() { # SERVER-PID NAME
    [[ ${SERVER_CALLS:-0} == 1 ]] || return 0
    timeout -s INT "$sample_seconds" strace -c -p "$1" -o "$work/strace-$2.txt" 2>/dev/null || true
    awk -v s="$sample_seconds" '$NF == "read" {printf "%.0f\n", $4 / s}' "$work/strace-$2.txt" \
        >>"$work/server-$2.txt"
    [[ -z ${SERVER_CALLS_OUT:-} ]] || cp "$work/strace-$2.txt" "$SERVER_CALLS_OUT/"
}
server_rate() { median 2>/dev/null <"$work/server-$1.txt" || echo -; }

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
    wait_for 15 window_viewable deskcar
    sleep 0.5
    pick_com1_and_go
    wait_for 15 grep -q '"event":"key".*"sent":true' "$work/phone-$name.log" ||
        { echo "$name did not start driving" >&2; exit 1; }
    sleep 1
    local server
    server=$(our_wineserver)
    if [[ $name == wine && -n $server ]]; then
        read -r cpu server_cpu <<<"$(cpu_medians "$pid" "$server")"
    else
        read -r cpu <<<"$(cpu_medians "$pid")"
        server_cpu=-
    fi
    rss=$(peak_rss_kb "$pid")
    [[ $name == wine && -n $server ]] && server_calls "$server" wine
    xdotool mousemove 44 28 click 1
    wait_for 10 ended "$pid" || kill "$pid"
    kill "$phone_pid" 2>/dev/null || true
    wait "$phone_pid" 2>/dev/null || true
}

floor_turn() { # sets floor_cpu, floor_server_cpu
    open_window floor_win32_window "$root/tests/wine/wine_run.sh" "$baseline" floor
    read -r floor_cpu floor_server_cpu <<<"$(cpu_medians "$window_pid" "$(our_wineserver)")"
    server_calls "$(our_wineserver)" floor
    close_window floor_win32_window
}

drive linux "$linux_deskcar"
linux_cpu=$cpu linux_rss=$rss
turns_now=() turns_server=() turns_rss=() turns_before=() turns_floor=() turns_floor_server=()
for ((round = 0; round < rounds; ++round)); do
    drive wine "$root/tests/wine/wine_run.sh" "$exe"
    turns_now+=("$cpu") turns_server+=("$server_cpu") turns_rss+=("$rss")
    if [[ -n ${BEFORE_EXE:-} ]]; then
        drive before "$root/tests/wine/wine_run.sh" "$BEFORE_EXE"
        turns_before+=("$cpu")
    fi
    floor_turn
    turns_floor+=("$floor_cpu") turns_floor_server+=("$floor_server_cpu")
done
wine_cpu=$(medians "${turns_now[@]}")
wine_server_cpu=$(medians "${turns_server[@]}")
wine_rss=$(medians "${turns_rss[@]}")
floor_cpu=$(medians "${turns_floor[@]}")
floor_server_cpu=$(medians "${turns_floor_server[@]}")
[[ -z ${BEFORE_EXE:-} ]] || before_cpu=$(medians "${turns_before[@]}")

# The idle window and the job's floor, under Wine.
idle_window_rss selector_floor_win32_window "$root/tests/wine/wine_run.sh" "$job_floor"
job_floor_rss=$idle_rss
idle_window_rss selector_floor_win32_window "$root/tests/wine/wine_run.sh" "$job_floor" winmm
winmm_rss=$idle_rss
idle_window_rss selector_floor_win32_window "$root/tests/wine/wine_run.sh" "$job_floor" ws2_32
ws2_32_rss=$idle_rss
idle_window_rss idle_win32_window "$root/tests/wine/wine_run.sh" "$baseline" idle

for ((round = 0; round < rounds; ++round)); do
    watch_starts "$work/start-linux.txt" "$linux_deskcar"
    watch_starts "$work/start-wine.txt" "$root/tests/wine/wine_run.sh" "$exe"
    watch_starts "$work/start-floor.txt" "$root/tests/wine/wine_run.sh" "$job_floor"
    watch_starts "$work/start-winmm.txt" "$root/tests/wine/wine_run.sh" "$job_floor" winmm
    watch_starts "$work/start-ws2_32.txt" "$root/tests/wine/wine_run.sh" "$job_floor" ws2_32
    watch_starts "$work/start-idle.txt" "$root/tests/wine/wine_run.sh" "$baseline" idle
    watch_starts "$work/start-button.txt" "$root/tests/wine/wine_run.sh" "$baseline" button
done
start_median() { start_times "$1" | median; }

read_timer() { # FILE INTERVAL FIELD
    awk -v i="$2 ms:" -v f="$3" 'index($0, i) == 1 {for (n = 1; n < NF; n++) if ($n == f) print $(n + 1)}' "$1"
}
"$linux_timers" 5 >"$work/timers-linux.txt" 2>/dev/null
wine_run "$exe_timers" 5 | tr -d '\r' >"$work/timers-wine.txt"

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
row() { printf '%-44s %10s %11s %10s %6s %10s %6s %8s %7s\n' "$@"; }
wine_start=$(start_median "$work/start-wine.txt")
floor_start=$(start_median "$work/start-floor.txt")
idle_start=$(start_median "$work/start-idle.txt")
linux_start=$(start_median "$work/start-linux.txt")
echo
echo "deskcar $(git describe --always --dirty 2>/dev/null || echo '?'): deskcar.exe under" \
    "$(/usr/lib/wine/wine64 --version 2>/dev/null || echo Wine) beside Win32 baseline windows" \
    "and the Linux build; Xvfb 1280x1024x24; $(nproc) cores; load: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "CPU: medians of $samples samples of $sample_seconds s, in $rounds turns;" \
    "warm starts: $runs in each of $rounds rounds;" \
    "floor: the Win32 floor of a drive for CPU, the job's floor (the selector over the" \
    "desktop's picture) for start and memory; idle: the idle Win32 window"
row figure goal deskcar.exe floor ratio idle ratio Linux Wine/Lx
row "CPU % of one core, driving 50 fps" "<= 1.1x" "$wine_cpu" "$floor_cpu" \
    "$(ratio "$wine_cpu" "$floor_cpu")" - - "$linux_cpu" "$(ratio "$wine_cpu" "$linux_cpu")"
echo "  (turns, deskcar.exe: ${turns_now[*]}; the floor: ${turns_floor[*]})"
if [[ -n ${BEFORE_EXE:-} ]]; then
    row "  the earlier build, in the same turns" - "$wine_cpu" "$before_cpu" \
        "$(ratio "$wine_cpu" "$before_cpu")" - - - -
    echo "  (its turns: ${turns_before[*]})"
fi
row "  wineserver's CPU % meanwhile" "not raised" "$wine_server_cpu" \
    "$floor_server_cpu" "$(ratio "$wine_server_cpu" "$floor_server_cpu")" - - - -
if [[ ${SERVER_CALLS:-0} == 1 ]]; then
    row "  wineserver's requests a second" "not raised" "$(server_rate wine)" \
        "$(server_rate floor)" "$(ratio "$(server_rate wine)" "$(server_rate floor)")" - - - -
fi
row "start to first frame, warm median, ms" "<= 1.1x" "$wine_start" "$floor_start" \
    "$(ratio "$wine_start" "$floor_start")" "$idle_start" "$(ratio "$wine_start" "$idle_start")" \
    "$linux_start" "$(ratio "$wine_start" "$linux_start")"
for dll in winmm ws2_32; do
    with=$(start_median "$work/start-$dll.txt")
    row "  the floor with $dll loaded, ms" - "$with" "$floor_start" \
        "$(ratio "$with" "$floor_start")" - - - -
done
button_start=$(start_median "$work/start-button.txt")
row "  the idle window with one button, ms" - "$button_start" - - "$idle_start" \
    "$(ratio "$button_start" "$idle_start")" - -
row "peak memory, VmHWM, MB" "<= 1.1x" "$(mb "$wine_rss")" "$(mb "$job_floor_rss")" \
    "$(ratio "$wine_rss" "$job_floor_rss")" "$(mb "$idle_rss")" "$(ratio "$wine_rss" "$idle_rss")" \
    "$(mb "$linux_rss")" "$(ratio "$wine_rss" "$linux_rss")"
row "  the floor with winmm loaded, MB" - "$(mb "$winmm_rss")" "$(mb "$job_floor_rss")" \
    "$(ratio "$winmm_rss" "$job_floor_rss")" - - - -
row "  the floor with ws2_32 loaded, MB" - "$(mb "$ws2_32_rss")" "$(mb "$job_floor_rss")" \
    "$(ratio "$ws2_32_rss" "$job_floor_rss")" - - - -
for interval in 10 20; do
    for p in p50 p99; do
        w=$(read_timer "$work/timers-wine.txt" $interval $p)
        l=$(read_timer "$work/timers-linux.txt" $interval $p)
        row "$interval ms timer, real interval $p (ms)" - "$w" - - - - "$l" "$(ratio "$w" "$l")"
    done
done
