#!/usr/bin/env bash
# Key-to-frame latency: from a key report leaving the virtual phone to the first frame on the
# X server that shows its effect, at speed 3 (a drive tick every 20 ms), with the phone's
# output paced at 9600 baud and then in bursts, side by side with the report's line time.
#
# The phone holds 1 and 4 by turns for 150 ms each, REPORTS reports in all (default 200), with
# gaps of 120 to 220 ms that do not keep step with the drive tick. deskcar runs under a private Xvfb;
# phone_frames.py records when the X server sees each area of deskcar's window drawn (XDamage);
# phone_latency.py pairs each report's time in the phone's log with the first frame after it
# that shows the car moving (a press) or standing (a release). deskcar's CPU share and memory
# over each session are printed beside its figures.
#
# --wine: deskcar.exe under Wine, its COM1 led to the phone's pseudo-terminal in the prefix (the
# port's registry value and dosdevices link, as the Windows end-to-end tests map it); its CPU
# and memory are deskcar.exe's process's (wineserver's share is not in them).
#
# Resolution: the phone logs a report's time, when it is queued for the line, in whole
# milliseconds; a frame's time is when the damage report reached phone_frames.py, a fraction of
# a millisecond after the X server drew it. Xvfb has no display refresh, so none is counted.
#
# Usage: bench/phone_latency.sh [--wine] [DESKCAR DESKCAR_PHONE [REPORTS]]
#        (default: the release build, build/release/app/deskcar and its phone; with --wine,
#        build/windows-release/app/win32/deskcar.exe and the release build's phone, WINEPREFIX
#        defaulting to build/windows/wineprefix, which tests/wine/run.sh makes)
# With PHONE_LATENCY_KEEP=FOLDER, the logs and frame records are copied there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
wine=0
if [[ ${1:-} == --wine ]]; then
    wine=1
    shift
    deskcar=${1:-$root/build/windows-release/app/win32/deskcar.exe}
    export WINEPREFIX=${WINEPREFIX:-$root/build/windows/wineprefix}
else
    deskcar=${1:-$root/build/release/app/deskcar}
fi
phone=${2:-$root/build/release/tools/phone/deskcar-phone}
reports=${3:-200}

source "$root/tests/e2e/lib/x11.sh"
# shellcheck source=bench/lib/measure.sh
source "$here/lib/measure.sh"
need_tools Xvfb xdotool xwininfo /usr/bin/python3
start_work
start_desktop 1280x1024
run=()
if [[ $wine -eq 1 ]]; then
    source "$root/tests/wine/lib/wine.sh"
    start_wine_session
    trap 'stop_wine_session; cleanup' EXIT
    run=(wine_run)
fi

# The route: back and forth, so that the car stays on the pane; each report waits for the
# previous one's effect to be on screen.
make_script() {
    echo "expect AT+CMER=3,2 20000"
    echo "wait 1000"
    local i key
    for ((i = 0; i < reports; i += 2)); do
        key=$((i % 4 == 0 ? 1 : 4))
        echo "hold $key 150"
        echo "wait $((120 + RANDOM % 101))"
    done
    echo "wait 500"
    echo "quit"
}

measure() { # LABEL, then phone options
    local label=$1
    shift
    make_script >"$work/script-$label.txt"
    "$phone" --port COM1 --script "$work/script-$label.txt" "$@" >"$work/phone-$label.log" &
    local phone_pid=$!
    pids+=("$phone_pid")
    if [[ $wine -eq 1 ]]; then
        wait_for 5 test -L "$XDG_RUNTIME_DIR/deskcar/ports/COM1"
        local device
        device=$(readlink -f "$XDG_RUNTIME_DIR/deskcar/ports/COM1")
        wine_run reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$device" /f >/dev/null 2>&1
        ln -sfn "$device" "$WINEPREFIX/dosdevices/com1"
    fi
    "${run[@]}" "$deskcar" 2>"$work/deskcar-$label.err" &
    local deskcar_pid=$!
    pids+=("$deskcar_pid")
    wait_for 60 deskcar_window >/dev/null
    sleep 0.5
    # What is measured: under Wine, the program's own process (wine_run's child is Wine's
    # loader, and the program's process is named after it).
    local process=$deskcar_pid
    if [[ $wine -eq 1 ]]; then
        wait_for 10 pgrep -n -x deskcar.exe >/dev/null
        process=$(pgrep -n -x deskcar.exe)
    fi
    /usr/bin/python3 "$here/phone_frames.py" "$(deskcar_window)" \
        >"$work/frames-$label.txt" &
    local frames_pid=$!
    pids+=("$frames_pid")
    wait_for 5 grep -q ready "$work/frames-$label.txt"
    local ticks_before started
    ticks_before=$(cpu_ticks "$process")
    started=$(date +%s.%N)
    pick_com1_and_go
    wait "$phone_pid" || {
        echo "the phone's script failed: see $work/phone-$label.log" >&2
        return 1
    }
    # Over the whole session, the handshake's 3.5 s included; read before deskcar is told to end.
    local usage
    usage=$(awk -v d=$(($(cpu_ticks "$process") - ticks_before)) -v hz="$ticks_per_second" \
        -v a="$started" -v b="$(date +%s.%N)" \
        -v steady="$(awk '/^VmRSS:/ {print $2}' "/proc/$process/status")" \
        -v peak="$(peak_rss_kb "$process")" \
        'BEGIN {printf "       deskcar: CPU %.1f%% of one core over %.1f s; RSS %.1f MB at the end," \
            " peak %.1f MB", 100 * d / hz / (b - a), b - a, steady / 1024, peak / 1024}')
    kill "$frames_pid"
    # The phone's quitting hangs its port up, which deskcar tells in a box: close it first.
    sleep 0.5
    box=$(deskcar_box || true)
    if [[ -n $box ]]; then
        xdotool windowfocus --sync "$box" key Return || true
        sleep 0.3
    fi
    xdotool mousemove 36 20 click 1
    wait_for 30 ended "$deskcar_pid" || kill "$deskcar_pid" 2>/dev/null || true
    wait "$deskcar_pid" 2>/dev/null || true
    /usr/bin/python3 "$here/phone_latency.py" "$work/phone-$label.log" "$work/frames-$label.txt" \
        "$label"
    echo "$usage"
}

label=linux
[[ $wine -eq 1 ]] && label=wine
echo "key report to frame, $reports reports at speed 3 (drive tick 20 ms, polling 10 ms), $label"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
measure paced
measure burst --burst
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
# "\r\n+CKEV: 1,1\r\n": 14 bytes of ten bits each.
if [[ -n ${PHONE_LATENCY_KEEP:-} ]]; then
    mkdir -p "$PHONE_LATENCY_KEEP"
    cp "$work"/phone-*.log "$work"/frames-*.txt "$work"/script-*.txt "$PHONE_LATENCY_KEEP"/
fi
echo "line time of one report at 9600 baud: 14.6 ms (paced output sends it so; burst at once)"
echo "goal: p99 <= 35 ms (one poll, one drive tick, one frame)"
