#!/usr/bin/env bash
# deskcar's peak RSS once its first frame shows, on private Xvfb screens of 1280x1024,
# 2560x2048 and 3840x2160: the pane is 1280x1024 on any of them, so the figure should not grow
# with the screen. VmHWM from /proc/PID/status, the median of RUNS starts on each screen, set
# beside the 1280x1024 figure; with BEFORE=BUILD_DIR an earlier build's deskcar-program takes
# its turn on each screen too, for a change set beside what it changed.
# Usage: bench/screen_size_rss.sh [BUILD_DIR]   (default: configures and builds build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${RUNS:-3}
# shellcheck source=bench/lib/measure.sh
source "$root/bench/lib/measure.sh"
measured_build "${1:-}" deskcar-program
programs=("$build/app/deskcar-program")
[[ -n ${BEFORE:-} ]] && programs+=("$(cd "$BEFORE" && pwd)/app/deskcar-program")

# shellcheck source=tests/e2e/lib/x11.sh
source "$root/tests/e2e/lib/x11.sh"
need_tools Xvfb xwininfo
start_work
private_folders

pane_shown() { xwininfo -root -tree | grep -q ' 1280x1024+0+0 '; }

peak_on() { # SCREEN PROGRAM: the median VmHWM in kB of `runs` starts
    local screen=$1 program=$2 i pid
    local -a peaks=()
    start_x "$screen"
    for ((i = 0; i < runs; i++)); do
        "$program" >/dev/null 2>&1 &
        pid=$!
        # An earlier build's window may have a caption of its own: any window of its size.
        wait_for 30 pane_shown
        # The first frame is drawn once the window shows; the picture is held from then on.
        sleep 2
        peaks+=("$(peak_rss_kb "$pid")")
        kill "$pid"
        wait "$pid" 2>/dev/null || true
    done
    kill "$xvfb_pid"
    wait "$xvfb_pid" 2>/dev/null || true
    medians "${peaks[@]}"
}

printf '%-10s %-34s %12s %10s\n' screen program "VmHWM (MB)" "x 1280x1024"
for program in "${programs[@]}"; do
    base=
    for screen in 1280x1024 2560x2048 3840x2160; do
        kb=$(peak_on "$screen" "$program")
        [[ -n $base ]] || base=$kb
        printf '%-10s %-34s %12.1f %10.2f\n' "$screen" "${program#"$root"/}" \
            "$(awk -v k="$kb" 'BEGIN {print k / 1024}')" "$(awk -v k="$kb" -v b="$base" 'BEGIN {print k / b}')"
    done
done
