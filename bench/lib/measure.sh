# shellcheck shell=bash
# What the desktop benches measure of a process, from /proc, and the baseline windows they
# measure beside deskcar. What measures needs tests/e2e/lib/x11.sh sourced and start_work
# called, and `samples`, `sample_seconds`, and for the starts `watch` and `runs`, set first.

ticks_per_second=$(getconf CLK_TCK)
# The build a bench measures, into `build`: BUILD_DIR when one is given, else the release
# preset's, with TARGETs built first. From the source tree's root.
measured_build() { # BUILD_DIR-or-"" TARGET...
    if [[ -n $1 ]]; then
        build=$(cd "$1" && pwd)
        return
    fi
    shift
    cmake --preset release >/dev/null
    cmake --build --preset release --target "$@" >/dev/null
    build=$PWD/build/release
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; } # utime + stime, after "(comm)"
peak_rss_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
median() { sort -n | awk '{v[NR] = $1} END {if (NR == 0) {print "-"; exit}
    printf "%.2f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
medians() { printf '%s\n' "$@" | median; } # of its arguments
# Samples the percent of one core each PID used, `samples` times over `sample_seconds`, all
# PIDs over the same seconds, into $work/cpu-PID.txt (one sample a line); prints the medians
# in the PIDs' order.
cpu_medians() { # PID...
    local n i pid after
    local -a before
    for pid in "$@"; do : >"$work/cpu-$pid.txt"; done
    for ((n = 0; n < samples; n++)); do
        before=()
        for pid in "$@"; do before+=("$(cpu_ticks "$pid")"); done
        sleep "$sample_seconds"
        i=0
        for pid in "$@"; do
            after=$(cpu_ticks "$pid")
            awk -v d=$((after - before[i])) -v hz="$ticks_per_second" -v s="$sample_seconds" \
                'BEGIN {printf "%.2f\n", 100 * d / hz / s}' >>"$work/cpu-$pid.txt"
            i=$((i + 1))
        done
    done
    for pid in "$@"; do
        median <"$work/cpu-$pid.txt"
        echo -n ' '
    done
}

# Starts a baseline window, PROGRAM..., and waits until its window NAME shows and has settled;
# sets window_pid.
open_window() { # NAME PROGRAM...
    local name=$1
    shift
    "$@" 2>/dev/null &
    window_pid=$!
    pids+=("$window_pid")
    wait_for 15 window_viewable "$name"
    sleep 1
}
# Ends the window open_window started and waits until the screen no longer shows it.
close_window() { # NAME
    kill "$window_pid"
    wait "$window_pid" 2>/dev/null || true
    wait_for 10 not window_viewable "$1" || true
}
# The peak memory of an idle baseline window, NAME started as PROGRAM..., after
# `sample_seconds`: sets idle_rss.
idle_window_rss() { # NAME PROGRAM...
    open_window "$@"
    sleep "$sample_seconds"
    idle_rss=$(peak_rss_kb "$window_pid")
    close_window "$1"
}

# Start to first frame: `runs` warm starts of PROGRAM..., timed by `watch` (first_frame_watch)
# on the pane around the car at 512,384, clear of the controls (the bubble's right end is in
# it), appended to FILE.
watch_starts() { # FILE PROGRAM...
    local file=$1
    shift
    "$watch" 482 320 60 130 "$runs" -- "$@" >>"$file"
}
# The warm starts' times in FILE, in ms, one a line.
start_times() { awk '/^run / {print $3}' "$1"; }
