#!/usr/bin/env bash
# Where deskcar's resident memory lies beside the job floor's (bench/job_floor_qt_window.cpp),
# once each has shown its first frame on a private 1280x1024 Xvfb: Rss from /proc/PID/smaps,
# summed by kind of mapping (the program's own file, the libraries both load, the libraries
# only one of them loads, the heap, other anonymous memory, memory shared with the X server,
# fonts, the rest), each the median of RUNS starts, with VmHWM below. What bench/desktop_perf.sh
# sets side by side as one figure, taken apart.
# Usage: bench/rss_by_mapping.sh [BUILD_DIR]   (default: configures and builds build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-3}
# shellcheck source=bench/lib/measure.sh
source "$root/bench/lib/measure.sh"
measured_build "${1:-}" deskcar deskcar-program job_floor_qt_window

# shellcheck source=tests/e2e/lib/x11.sh
source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xwininfo
start_work
private_folders
start_x 1280x1024
convert -size 1280x1024 gradient:'#1d4e89'-'#7fb2e5' "$work/desktop.png"
set_background "$work/desktop.png" || true

# The libraries each program maps, one a line.
libraries() { awk '$6 ~ /\.so/ {print $6}' "/proc/$1/maps" | sort -u; }

# Starts PROGRAM RUNS times and keeps, of each run, its smaps and its peak; and the libraries
# it maps, and its file, for the split by kind once both programs have run.
measure() { # NAME PROGRAM
    local name=$1 program=$2 i pid
    for ((i = 0; i < runs; i++)); do
        "$program" >/dev/null 2>&1 &
        pid=$!
        wait_for 30 window_viewable "$name"
        sleep 2
        libraries "$pid" >"$work/$name.libraries"
        readlink "/proc/$pid/exe" >"$work/$name.exe"
        cp "/proc/$pid/smaps" "$work/$name.smaps.$i"
        peak_rss_kb "$pid" >"$work/$name.peak.$i"
        kill "$pid"
        wait "$pid" 2>/dev/null || true
        wait_for 10 not window_viewable "$name" || true
    done
}
measure deskcar "$build/app/deskcar"
measure job_floor_qt_window "$build/bench/job_floor_qt_window"

# Rss in kB by kind of a saved smaps, as "KIND<tab>KB" lines; OTHER-LIBRARIES: the file the
# other program's libraries are listed in.
saved_by_kind() { # NAME RUN OTHER-LIBRARIES
    awk -v self="$(cat "$work/$1.exe")" -v others="$3" '
        BEGIN { while ((getline line < others) > 0) other[line] = 1 }
        /^[0-9a-f]+-[0-9a-f]+ / {
            name = $6
            if (name == self) kind = "own file"
            else if (name ~ /\.so/ && name in other) kind = "libraries both load"
            else if (name ~ /\.so/) kind = "libraries only this one loads"
            else if (name == "[heap]") kind = "heap"
            else if (name == "") kind = "anonymous"
            else if (name ~ /^\/memfd:|^\/SYSV|^\/dev\/shm/) kind = "shared with the X server"
            else if (name ~ /\/fonts\//) kind = "fonts"
            else kind = "other"
        }
        /^Rss:/ { rss[kind] += $2 }
        END { for (k in rss) print k "\t" rss[k] }' "$work/$1.smaps.$2"
}
kind_median() { # NAME OTHER-NAME KIND
    local i
    for ((i = 0; i < runs; i++)); do
        saved_by_kind "$1" "$i" "$work/$2.libraries" | awk -F'\t' -v k="$3" '$1 == k {v = $2}
            END {print v + 0}'
    done | median
}
peak_median() { cat "$work/$1".peak.* | median; } # NAME

printf '%-32s %10s %10s %10s\n' "Rss by kind (MB)" deskcar "job floor" difference
for kind in "own file" "libraries both load" "libraries only this one loads" heap anonymous \
    "shared with the X server" fonts other; do
    d=$(kind_median deskcar job_floor_qt_window "$kind")
    f=$(kind_median job_floor_qt_window deskcar "$kind")
    awk -v k="$kind" -v d="$d" -v f="$f" \
        'BEGIN {printf "%-32s %10.2f %10.2f %10.2f\n", k, d / 1024, f / 1024, (d - f) / 1024}'
done
d=$(peak_median deskcar)
f=$(peak_median job_floor_qt_window)
awk -v d="$d" -v f="$f" 'BEGIN {
    printf "%-32s %10.2f %10.2f %10.2f\n", "peak RSS, VmHWM", d / 1024, f / 1024, (d - f) / 1024}'
echo "libraries only deskcar loads: $(comm -23 "$work/deskcar.libraries" \
    "$work/job_floor_qt_window.libraries" | xargs -n1 basename | tr '\n' ' ')"
