#!/usr/bin/env bash
# deskcar's cost on a desktop, measured under a private Xvfb and set side by side, in the same
# run, with three Qt windows of its size: one that only repaints the car's old and new boxes at
# 50 frames a second (bench/floor_qt_window.cpp, the least a drive can cost), one that only
# takes the desktop's picture as deskcar does and shows the selector's controls over it
# (bench/job_floor_qt_window.cpp, the least deskcar's start and memory can cost: the job's
# floor) and one that does nothing at all (bench/idle_qt_window.cpp):
#   - CPU while driving at 50 frames a second (speed 3, the virtual phone holding 1 and then
#     2, so the car circles on screen): utime + stime from /proc/PID/stat, as a share of one
#     core, the median of SAMPLES samples of SAMPLE_SECONDS each, against the floor window's
#     median taken the same way; the X server's share over the same samples beside each, and
#     the virtual phone's own share and peak RSS while it drives deskcar; deskcar and the
#     floor take ROUNDS turns each, and each figure is the median of its turns' medians;
#   - start to first frame, warm: bench/first_frame_watch.cpp spawns the program and polls a
#     rectangle of the screen every 2 ms until it shows what the program settles on (the car
#     and the bubble; the job floor's car-sized box; the idle window's colour); one cold run
#     first, then RUNS warm ones, in each of ROUNDS rounds that take the programs in turn, so
#     that a machine's drift reaches them alike; with BEFORE=BUILD_DIR an earlier build's
#     deskcar takes its turn too, and its median and ratios are printed in a row below this
#     one's, to set a change beside what it changed; the idle window with one push button
#     takes its turn as well, for what showing any text costs;
#   - peak RSS: VmHWM from /proc/PID/status after the drive (after SAMPLE_SECONDS of idling
#     for the job floor and the idle window);
#   - with INSTRUCTIONS=1, instructions per frame under callgrind (the same drive, deskcar and
#     the floor window each run under valgrind for INSTRUCTION_SECONDS): the machine's load
#     does not move this figure, so it judges a change where CPU shares are noisy; with
#     CALLGRIND_OUT=DIR the two dumps are kept there (callgrind_annotate shows where it went).
# Usage: bench/desktop_perf.sh [BUILD_DIR]
#   Without BUILD_DIR it configures and builds the release preset (build/release). The
#   figures are printed in one table at the end: figure, goal, deskcar, the floor (the CPU
#   floor for the drive, the job floor for the start and memory) and deskcar's ratio to it,
#   the idle window and deskcar's ratio to that. Pin it for figures to set side by side
#   (`taskset -c 2,3 bench/desktop_perf.sh`): Xvfb and every program then share those cores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-10}
rounds=${ROUNDS:-1}
samples=${SAMPLES:-5}
sample_seconds=${SAMPLE_SECONDS:-5}
instruction_seconds=${INSTRUCTION_SECONDS:-20}

# shellcheck source=bench/lib/measure.sh
source "$root/bench/lib/measure.sh"
measured_build "${1:-}" deskcar deskcar-phone idle_qt_window floor_qt_window job_floor_qt_window \
    first_frame_watch
deskcar=$build/app/deskcar
phone=$build/tools/phone/deskcar-phone
idle=$build/bench/idle_qt_window
floor=$build/bench/floor_qt_window
job_floor=$build/bench/job_floor_qt_window
watch=$build/bench/first_frame_watch
for program in "$deskcar" "$phone" "$idle" "$floor" "$job_floor" "$watch"; do
    [[ -x $program ]] || {
        echo "missing: $program" >&2
        exit 2
    }
done
if ! grep -q 'CMAKE_BUILD_TYPE:STRING=Release' "$build/CMakeCache.txt"; then
    echo "warning: $build is not a Release build; the figures will not be representative" >&2
fi
grind_tools=()
[[ ${INSTRUCTIONS:-0} == 1 ]] && grind_tools=(valgrind callgrind_control)

# shellcheck source=tests/e2e/lib/x11.sh
source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xdotool xwininfo "${grind_tools[@]}"
start_work
private_folders

samples_of() { tr '\n' ' ' <"$work/cpu-$1.txt"; }

start_x 1280x1024
convert -size 1280x1024 gradient:'#1d4e89'-'#7fb2e5' -fill '#81b29a' \
    -draw 'circle 300,760 300,880' "$work/desktop.png"
set_background "$work/desktop.png" || true

# 1 must reach a drive tick as the last key before 2 takes its place: only then is the car
# driving forward while 2 turns it.
drive_script() { # SECONDS the handshake may take
    cat >"$work/drive.txt" <<SCRIPT
expect AT+CMER=3,2 $(($1 * 1000))
press 1
wait 200
press 2
wait 600000
SCRIPT
}

# Starts the phone and then PROGRAM... (deskcar, maybe under valgrind), picks COM1, presses
# "Go !!" and waits until the phone's keys reach the program; sets phone_pid and program_pid.
driving() { grep -q '"event":"key".*"sent":true' "$work/phone.log"; }
start_drive() { # SECONDS-TO-WAIT PROGRAM...
    local patience=$1
    shift
    drive_script "$patience"
    "$phone" --port COM1 --script "$work/drive.txt" >"$work/phone.log" &
    phone_pid=$!
    pids+=("$phone_pid")
    wait_for 5 test -L "$XDG_RUNTIME_DIR/deskcar/ports/COM1"
    "$@" 2>"$work/deskcar.log" &
    program_pid=$!
    pids+=("$program_pid")
    wait_for "$patience" window_viewable deskcar
    if ((patience > 30)); then
        # Under valgrind the window shows long before its controls answer, and on a busy
        # machine the list may open after the click meant for its row: try again.
        sleep 15
        for _ in 1 2 3; do
            xdotool mousemove "${combo_at[@]}" click 1
            sleep 5
            xdotool mousemove 400 "$list_row_y" click 1
            sleep 3
            xdotool mousemove "${go_at[@]}" click 1
            wait_for $((patience / 3)) driving && break
        done
    else
        sleep 0.5
        pick_com1_and_go
    fi
    if ! wait_for "$patience" driving; then
        echo "deskcar did not start driving; the phone's log:" >&2
        cat "$work/phone.log" >&2
        exit 1
    fi
}
stop_drive() { # PID of deskcar, which "Exit" ends
    xdotool mousemove 44 28 click 1
    wait_for 30 ended "$1" || kill "$1"
    wait "$1" 2>/dev/null || true
    kill "$phone_pid" 2>/dev/null || true
    wait "$phone_pid" 2>/dev/null || true
    wait_for 5 not test -L "$XDG_RUNTIME_DIR/deskcar/ports/COM1" || true
}

# --- deskcar driving, and the floor: two boxes repainted at 50 fps, in turns ---------------
floor_turn() { # sets floor_cpu, xvfb_floor_cpu, floor_samples
    open_window floor_qt_window "$floor"
    read -r floor_cpu xvfb_floor_cpu <<<"$(cpu_medians "$window_pid" "$xvfb_pid")"
    floor_samples=$(samples_of "$window_pid")
    close_window floor_qt_window
}
turns=() turns_xvfb=() turns_phone=() turns_rss=() turns_phone_rss=()
turns_floor=() turns_xvfb_floor=()
for ((round = 0; round < rounds; ++round)); do
    start_drive 20 "$deskcar"
    deskcar_pid=$program_pid
    sleep 1
    if ((round == 0)); then
        shot "$work/drive1.png"
        sleep 0.3
        shot "$work/drive2.png"
        moved=$(compare -metric AE "$work/drive1.png" "$work/drive2.png" null: 2>&1 || true)
    fi
    read -r cpu xvfb_cpu phone_turn_cpu <<<"$(cpu_medians "$deskcar_pid" "$xvfb_pid" "$phone_pid")"
    drive_samples=$(samples_of "$deskcar_pid")
    turns+=("$cpu") turns_xvfb+=("$xvfb_cpu") turns_phone+=("$phone_turn_cpu")
    turns_rss+=("$(peak_rss_kb "$deskcar_pid")") turns_phone_rss+=("$(peak_rss_kb "$phone_pid")")
    stop_drive "$deskcar_pid"
    floor_turn
    turns_floor+=("$floor_cpu") turns_xvfb_floor+=("$xvfb_floor_cpu")
done
drive_cpu=$(medians "${turns[@]}")
xvfb_drive_cpu=$(medians "${turns_xvfb[@]}")
phone_cpu=$(medians "${turns_phone[@]}")
drive_rss=$(medians "${turns_rss[@]}")
phone_rss=$(medians "${turns_phone_rss[@]}")
floor_cpu=$(medians "${turns_floor[@]}")
xvfb_floor_cpu=$(medians "${turns_xvfb_floor[@]}")

# --- The job floor and the idle window -----------------------------------------------------
idle_window_rss job_floor_qt_window "$job_floor"
job_floor_rss=$idle_rss
idle_window_rss idle_qt_window "$idle"

# --- Start to first frame -----------------------------------------------------------------
earlier=${BEFORE:+$(cd "$BEFORE" && pwd)/app/deskcar}
for ((round = 0; round < rounds; ++round)); do
    watch_starts "$work/start-deskcar.txt" "$deskcar"
    [[ -z $earlier ]] || watch_starts "$work/start-earlier.txt" "$earlier"
    watch_starts "$work/start-job-floor.txt" "$job_floor"
    watch_starts "$work/start-idle.txt" "$idle"
    watch_starts "$work/start-button.txt" "$idle" button
done
# median, min and max of the warm runs
summary() { start_times "$1" | sort -n | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f", m, v[1], v[NR]}'; }
read -r start_med start_min start_max <<<"$(summary "$work/start-deskcar.txt")"
read -r idle_start_med idle_start_min idle_start_max <<<"$(summary "$work/start-idle.txt")"
read -r job_start_med job_start_min job_start_max <<<"$(summary "$work/start-job-floor.txt")"
read -r button_start_med _ <<<"$(summary "$work/start-button.txt")"

fresh_buffer=$(awk '/^fresh buffer:/ {print $3; exit}' "$work/start-deskcar.txt")

# --- Instructions per frame, under callgrind ------------------------------------------------
# Everything the process ran over the measured seconds (Qt, Xlib and the C library included),
# divided by the frames drawn in them: calls of Car::MoveCar, or of the floor's step.
per_frame() { # CALLGRIND-DUMP FRAME-FUNCTION; prints "INSTRUCTIONS-A-FRAME FRAMES"
    /usr/bin/python3 - "$1" "$2" <<'PY'
import re, sys
names, total, frames, callee = {}, 0, 0, ""
for line in open(sys.argv[1], errors="replace"):
    m = re.match(r"(c?)fn=\((\d+)\)(?: (.*))?", line)
    if m:
        if m.group(3):
            names[m.group(2)] = m.group(3).strip()
        if m.group(1):
            callee = names.get(m.group(2), "")
        continue
    if line.startswith("calls=") and sys.argv[2] in callee:
        frames += int(line[6:].split()[0])
    elif line.startswith(("summary:", "totals:")):
        total = max(total, int(line.split()[1]))
print(f"{total / frames:.0f} {frames}" if frames else "- 0")
PY
}
# The first complete dump of PREFIX*: the totals close a dump, and on a busy machine the
# writing takes seconds; callgrind may hold the file for its final dump beside it, still empty.
dumped() { # PREFIX*
    local file
    for file in $(compgen -G "$1"); do
        if grep -q '^totals:' "$file"; then
            echo "$file"
            return 0
        fi
    done
    return 1
}
# Zeroes the counts of the process under callgrind, lets it run, has it dump them.
count_instructions() { # PID DUMP-PREFIX; prints the dump's path
    callgrind_control -z "$1" >/dev/null
    sleep "$instruction_seconds"
    callgrind_control -d "$1" >/dev/null
    wait_for 120 dumped "$2.$1*" >/dev/null
    dumped "$2.$1*"
}
if [[ ${INSTRUCTIONS:-0} == 1 ]]; then
    grind=(valgrind --tool=callgrind --dump-instr=no)
    # The program itself: the launcher that picks its allocator's pages would leave valgrind.
    start_drive 180 "${grind[@]}" --callgrind-out-file="$work/cg-deskcar.%p" "$deskcar-program"
    sleep 2
    dump=$(count_instructions "$program_pid" "$work/cg-deskcar")
    read -r deskcar_ir deskcar_frames <<<"$(per_frame "$dump" 'Car::MoveCar')"
    [[ -n ${CALLGRIND_OUT:-} ]] && cp "$dump" "$CALLGRIND_OUT/callgrind.deskcar"
    stop_drive "$program_pid"
    "${grind[@]}" --callgrind-out-file="$work/cg-floor.%p" "$floor" 2>/dev/null &
    floor_grind=$!
    pids+=("$floor_grind")
    wait_for 180 window_viewable floor_qt_window
    sleep 2
    dump=$(count_instructions "$floor_grind" "$work/cg-floor")
    read -r floor_ir floor_frames <<<"$(per_frame "$dump" 'FloorWindow::step')"
    [[ -n ${CALLGRIND_OUT:-} ]] && cp "$dump" "$CALLGRIND_OUT/callgrind.floor"
    kill "$floor_grind"
    wait "$floor_grind" 2>/dev/null || true
fi

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {if (b > 0) printf "%.2f", a / b; else print "-"}'; }
mb() { awk -v k="$1" 'BEGIN {printf "%.1f", k / 1024}'; }
# figure, goal, deskcar, the floor, deskcar's ratio to it, the idle window, the ratio to that
row() { printf '%-46s %10s %11s %11s %7s %11s %7s\n' "$@"; }

echo
echo "deskcar $(git -C "$root" describe --always --dirty 2>/dev/null || echo '?'), $build"
echo "Xvfb 1280x1024x24; $(nproc) cores, pinned to $(taskset -cp $$ | sed 's/.*: //');" \
    "load: $(cut -d' ' -f1-3 /proc/loadavg);" \
    "CPU: medians of $samples samples of $sample_seconds s, in $rounds turns;" \
    "warm starts: $runs in each of $rounds rounds"
echo "pixels changed on screen in 0.3 s of driving: $moved"
echo "CPU samples of the last turn, deskcar: $drive_samples; the floor: $floor_samples"
echo "CPU turns, deskcar: ${turns[*]}; the floor: ${turns_floor[*]}"
echo "floor: the CPU floor (floor_qt_window) for the drive, the job floor" \
    "(job_floor_qt_window) for the start and memory"
row figure goal deskcar floor ratio idle ratio
row "CPU % of one core, driving 50 fps" "<= 1.1x" "$drive_cpu" "$floor_cpu" \
    "$(ratio "$drive_cpu" "$floor_cpu")" - -
row "  as a share of one core (%)" "<= 2" "$drive_cpu" - - - -
row "  the X server's CPU % meanwhile" "not raised" "$xvfb_drive_cpu" "$xvfb_floor_cpu" \
    "$(ratio "$xvfb_drive_cpu" "$xvfb_floor_cpu")" - -
if [[ ${INSTRUCTIONS:-0} == 1 ]]; then
    row "  instructions a frame, callgrind" "<= 1.1x" "$deskcar_ir" "$floor_ir" \
        "$(ratio "$deskcar_ir" "$floor_ir")" - -
    row "    frames in $instruction_seconds s under callgrind" - "$deskcar_frames" \
        "$floor_frames" - - -
fi
row "start to first frame, warm median, ms" "<= 1.1x" "$start_med" "$job_start_med" \
    "$(ratio "$start_med" "$job_start_med")" "$idle_start_med" \
    "$(ratio "$start_med" "$idle_start_med")"
row "  fastest - slowest warm run (ms)" - "$start_min-$start_max" \
    "$job_start_min-$job_start_max" - "$idle_start_min-$idle_start_max" -
if [[ -n $earlier ]]; then
    read -r earlier_med _ <<<"$(summary "$work/start-earlier.txt")"
    row "  the earlier build's warm median, ms" - "$earlier_med" "$job_start_med" \
        "$(ratio "$earlier_med" "$job_start_med")" "$idle_start_med" \
        "$(ratio "$earlier_med" "$idle_start_med")"
fi
row "  the idle window with one button, ms" - "$button_start_med" - - "$idle_start_med" \
    "$(ratio "$button_start_med" "$idle_start_med")"
row "  filling a fresh 5 MB buffer here (ms)" - "$fresh_buffer" - - - -
row "peak RSS, VmHWM, MB" "<= 1.1x" "$(mb "$drive_rss")" "$(mb "$job_floor_rss")" \
    "$(ratio "$drive_rss" "$job_floor_rss")" "$(mb "$idle_rss")" \
    "$(ratio "$drive_rss" "$idle_rss")"
row "deskcar-phone's CPU % while it drives" - "$phone_cpu" - - - -
row "deskcar-phone's peak RSS, VmHWM (MB)" - "$(mb "$phone_rss")" - - - -
