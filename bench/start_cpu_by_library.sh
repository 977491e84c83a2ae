#!/usr/bin/env bash
# Where deskcar's start costs CPU beside the job floor's (bench/job_floor_qt_window.cpp): on a
# private 1280x1024 Xvfb, `perf record` samples STARTS starts of each (after one to warm the
# caches), each ended with SIGKILL WINDOW seconds after it began, so that deskcar's orderly
# close on SIGTERM is not counted; the CPU milliseconds a start, by the library (or the kernel)
# they ran in, for the program's main thread and for each other thread or process it started,
# set side by side with the difference, where it is 0.1 ms or more.
# Usage: bench/start_cpu_by_library.sh [BUILD_DIR]   (default: configures and builds
# build/release). Pin it (`taskset -c 2,3`), as perf samples the programs' cores.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
starts=${STARTS:-6}
window=${WINDOW:-0.4}
# shellcheck source=bench/lib/measure.sh
source "$root/bench/lib/measure.sh"
measured_build "${1:-}" deskcar deskcar-program job_floor_qt_window

# shellcheck source=tests/e2e/lib/x11.sh
source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb perf
start_work
private_folders
start_x 1280x1024
convert -size 1280x1024 gradient:'#1d4e89'-'#7fb2e5' "$work/desktop.png"
set_background "$work/desktop.png" || true

# Records the starts of PROGRAM into $work/NAME.data, then sums its samples into
# $work/NAME.txt: "THREAD:LIBRARY<tab>MS-A-START" lines, the thread named MAIN (perf keeps 15
# characters of a name) and the launcher, if any, as "main".
record() { # NAME PROGRAM MAIN
    local name=$1 program=$2 main=$3
    "$program" >/dev/null 2>&1 &
    sleep 1
    kill -KILL $!
    wait $! 2>/dev/null || true
    perf record -q -F 20000 -o "$work/$name.data" -- bash -c '
        for ((i = 0; i < $1; i++)); do
            "$2" >/dev/null 2>&1 &
            sleep "$3"
            kill -KILL $!
            wait $! 2>/dev/null
            sleep 0.2
        done' starts "$starts" "$program" "$window" >/dev/null 2>&1
    perf report -q -i "$work/$name.data" --sort comm,dso --stdio -F period,comm,dso 2>/dev/null |
        awk -v main="$main" -v launcher="$(basename "$program")" -v n="$starts" '
            NF >= 3 {
                comm = $2; dso = $NF
                for (i = 3; i < NF; i++) comm = comm " " $i
                if (comm == main || comm == launcher) comm = "main"
                ms[comm ":" dso] += $1 / n / 1e6
            }
            END { for (k in ms) printf "%s\t%.2f\n", k, ms[k] }' | sort >"$work/$name.txt"
}
# deskcar's launcher becomes deskcar-program: its samples are the main thread's too.
record deskcar "$build/app/deskcar" deskcar-program
record job_floor "$build/bench/job_floor_qt_window" job_floor_qt_wi

printf '%-48s %9s %9s %9s\n' "CPU ms a start (thread:library)" deskcar "job floor" difference
join -t $'\t' -a1 -a2 -e 0 -o 0,1.2,2.2 "$work/deskcar.txt" "$work/job_floor.txt" >"$work/both.txt"
awk -F'\t' '{d = $2 - $3
    if (d >= 0.1 || d <= -0.1) printf "%-48s %9.2f %9.2f %9.2f\n", $1, $2, $3, d}' \
    "$work/both.txt" | sort -k4 -rn
awk -F'\t' '{a += $2; b += $3} END {printf "%-48s %9.2f %9.2f %9.2f\n", "all", a, b, a - b}' \
    "$work/both.txt"
