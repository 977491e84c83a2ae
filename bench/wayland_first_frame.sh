#!/usr/bin/env bash
# Start to first frame of deskcar in a headless Wayland session (sway with XWayland, see
# tests/wayland/lib/session.sh), beside the same program on a plain X server on the same
# machine, in one run:
#   - Wayland, portal cold: each start on a new session bus of its own, so the first call
#     starts xdg-desktop-portal and its backends (the new bus's start is counted too);
#   - Wayland, portal warm: the portal already runs;
#   - Wayland, no portal: a bus that offers none, so the plain background stands in;
#   - X11: Xvfb, timed by bench/first_frame_watch.cpp (polls every 2 ms).
# The Wayland starts are timed by polling a rectangle of the car with grim until it shows the
# first frame as the headless toolkit draws it (render_first_frame) over the session's
# background (for the plain background: until it shows what the first start settled on); one
# grim capture's time, the polling's resolution, is printed beside them.
# Must start as root, like the Wayland test.
# Usage: bench/wayland_first_frame.sh DESKCAR RENDER_FIRST_FRAME FIRST_FRAME_WATCH
#   RUNS=N (default 10) starts of each kind. Use a Release build of deskcar and the watcher.
set -euo pipefail

lib=$(dirname "$0")/lib
[[ -f $lib/session.sh ]] || lib=$(dirname "$0")/../tests/wayland/lib
# shellcheck source=tests/wayland/lib/session.sh
source "$lib/session.sh"
enter_session "$(cd "$(dirname "$0")" && pwd)/$(basename "$0")" "$@"

deskcar=$1
render=$2
watch=$3
runs=${RUNS:-10}
[[ -n $runs ]] || runs=10

# shellcheck source=tests/e2e/lib/x11.sh
source "$bin/lib/x11.sh"
start_work
keep_artefacts "${DESKCAR_SESSION_KEEP:-}" '*.txt' '*.log' 'no-frame-*.png'
mkdir -p "$work/config"
export XDG_CONFIG_HOME=$work/config

make_background 1280x1024 "$work/background.png"
start_sway 1280x1024 "$work/background.png" </dev/null
wait_for 10 bash -c "grim -t png '$work/shown.png' &&
    [[ \$(/usr/bin/compare -metric AE '$work/shown.png' '$work/background.png' null: 2>&1) == 0 ]]"

# The car's middle: no control lies over it in the first frame.
region_x=500 region_y=330 region_w=40 region_h=100
raw_size=$((region_w * region_h * 3))
region_of() { # PICTURE RAW_OUT
    convert "$1" -crop "${region_w}x${region_h}+${region_x}+${region_y}" +repage -depth 8 \
        "rgb:$2"
}
convert "$work/background.png" -depth 8 "ppm:$work/background.ppm"
"$render" "$work/background.ppm" "$work/frame.ppm"
region_of "$work/frame.ppm" "$work/frame.rgb"
region_of "$work/background.png" "$work/background.rgb"

region_shows() { # RAW
    grim -g "$region_x,$region_y ${region_w}x${region_h}" -t ppm - 2>/dev/null |
        tail -c "$raw_size" | cmp -s - "$1"
}
ms_since() { # EPOCHREALTIME value
    awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f", (b - a) * 1000}'
}

# One start: launch with COMMAND, poll until the region shows EXPECTED, end the program.
# Prints the milliseconds, or "-" when nothing came within 20 s.
time_start() { # EXPECTED PIDFILE COMMAND...
    local expected=$1 pidfile=$2
    shift 2
    wait_for 10 region_shows "$work/background.rgb" || {
        echo "the desktop did not come back" >&2
        exit 1
    }
    rm -f "$pidfile"
    local start=$EPOCHREALTIME elapsed=-
    "$@" >/dev/null &
    local launcher=$!
    while (($(ms_since "$start" | cut -d. -f1) < 20000)); do
        if region_shows "$expected"; then
            elapsed=$(ms_since "$start")
            break
        fi
    done
    [[ $elapsed != - ]] || grim -t png "$work/no-frame-$EPOCHSECONDS.png"
    wait_for 10 test -s "$pidfile" || true
    kill "$(cat "$pidfile" 2>/dev/null || echo "$launcher")" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
    echo "$elapsed"
}

run_deskcar() { # PIDFILE, then extra environment
    local pidfile=$1
    shift
    env "$@" "$deskcar" 2>>"$work/deskcar-stderr.txt" &
    echo $! >"$pidfile"
    wait
}
# deskcar on a session bus of its own, where the portal is not running yet.
run_on_new_bus() { # PIDFILE
    # shellcheck disable=SC2016 # expanded by the inner shell
    dbus-run-session -- bash -c 'dbus-update-activation-environment WAYLAND_DISPLAY DISPLAY \
        XDG_CURRENT_DESKTOP XDG_RUNTIME_DIR SWAYSOCK XDG_SESSION_TYPE 2>/dev/null
        "$0" 2>>"$1" & echo $! >"$2"; wait' "$deskcar" "$work/deskcar-stderr.txt" "$1"
}

summary() { # NAME VALUES...: median, min, max of the numbers
    local name=$1
    shift
    printf '%s\n' "$@" | grep -v '^-$' | sort -g | awk -v name="$name" -v all=$# '
        {v[NR] = $1} END {
            if (NR == 0) {printf "%-30s %5s %9s %9s %9s\n", name, "0/" all, "-", "-", "-"; exit}
            m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
            printf "%-30s %5s %9.1f %9.1f %9.1f\n", name, NR "/" all, m, v[1], v[NR]}'
}

cold=() warm=() bare=() grim_ms=()
for ((i = 0; i < runs; ++i)); do
    cold+=("$(time_start "$work/frame.rgb" "$work/pid" run_on_new_bus "$work/pid")")
done
# The portal of the session's own bus starts here, for the warm starts.
time_start "$work/frame.rgb" "$work/pid" run_deskcar "$work/pid" >/dev/null
for ((i = 0; i < runs; ++i)); do
    warm+=("$(time_start "$work/frame.rgb" "$work/pid" run_deskcar "$work/pid")")
done

# A bus without services: no portal. What the plain background looks like is learnt first.
start_bare_bus
bare_bus="DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bare-bus.address")"
run_deskcar "$work/pid" "$bare_bus" &
learner=$!
sleep 3
grim -g "$region_x,$region_y ${region_w}x${region_h}" -t ppm - | tail -c "$raw_size" \
    >"$work/plain.rgb"
kill "$(cat "$work/pid")"
wait "$learner" || true
for ((i = 0; i < runs; ++i)); do
    bare+=("$(time_start "$work/plain.rgb" "$work/pid" run_deskcar "$work/pid" "$bare_bus")")
done

for ((i = 0; i < runs; ++i)); do
    start=$EPOCHREALTIME
    grim -g "$region_x,$region_y ${region_w}x${region_h}" -t ppm - >/dev/null
    grim_ms+=("$(ms_since "$start")")
done

# --- X11, on a plain X server in the same session's namespace -------------------------------
start_x 1280x1024
set_background "$work/background.png" || true
x11_out=$(env -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE -u SWAYSOCK "$watch" \
    "$region_x" "$region_y" "$region_w" "$region_h" "$runs" -- "$deskcar" 2>&1) || true
mapfile -t x11 < <(sed -n 's/^run [0-9]*: //p' <<<"$x11_out")

echo
echo "start to first frame, ms ($runs starts each; deskcar: $deskcar)"
printf '%-30s %5s %9s %9s %9s\n' case runs median min max
summary "Wayland, portal cold" "${cold[@]}"
summary "Wayland, portal warm" "${warm[@]}"
summary "Wayland, no portal" "${bare[@]}"
summary "X11 (Xvfb)" "${x11[@]}"
summary "one grim capture (resolution)" "${grim_ms[@]}"
grep -v '^$' "$work/deskcar-stderr.txt" | sort | uniq -c | sed 's/^/deskcar said: /' || true
finish
