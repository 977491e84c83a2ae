#!/usr/bin/env bash
# Sets everything up and runs deskcar.
#
# With a display: deskcar, and then (once deskcar has taken its picture of the desktop) the
# virtual phone's window, published as COM1 unless a phone of yours is mapped to a COM port
# (see docs/real-phones.md). Pick COM1, press "Go !!", and drive with the phone's keys.
# Without a display: deskcar under a private Xvfb, driven along a short route by the virtual
# phone; screenshots and an animated GIF of the run are saved in a folder named at the end.
#
# Options: --phone (always start the virtual phone), --no-phone (never), --headless (use Xvfb
# even when there is a display).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

phone=auto
headless=no
for arg in "$@"; do
    case $arg in
    --phone) phone=yes ;;
    --no-phone) phone=no ;;
    --headless) headless=yes ;;
    *)
        echo "usage: $0 [--phone | --no-phone] [--headless]" >&2
        exit 2
        ;;
    esac
done

say() { echo "run.sh: $*"; }

scripts/deps.sh
say "building deskcar and the virtual phone (the release preset)"
cmake --preset release >/dev/null
cmake --build --preset release --target deskcar deskcar-phone
deskcar=$root/build/release/app/deskcar
phone_bin=$root/build/release/tools/phone/deskcar-phone

pids=()
cleanup() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A phone of the user's: a COM name mapped in the lasting port map to a device that exists.
mapped_phone() {
    local dir=${XDG_CONFIG_HOME:-$HOME/.config}/deskcar/ports link
    for link in "$dir"/COM*; do
        [[ -L $link && -e $link ]] && return 0
    done
    return 1
}

x_works() { [[ -n ${DISPLAY:-} ]] && xdpyinfo >/dev/null 2>&1; }
wayland_works() {
    [[ -n ${WAYLAND_DISPLAY:-} ]] &&
        [[ -S $WAYLAND_DISPLAY || -S ${XDG_RUNTIME_DIR:-/nonexistent}/$WAYLAND_DISPLAY ]]
}

if [[ $headless == no ]] && { x_works || wayland_works; }; then
    "$deskcar" &
    deskcar_pid=$!
    pids+=("$deskcar_pid")
    if [[ $phone == yes ]] || { [[ $phone == auto ]] && ! mapped_phone; }; then
        # The phone's window comes after deskcar's picture of the desktop, or the picture
        # would hold a dead copy of it. Under X the window shows once the picture is taken;
        # under Wayland alone no program can see another's window, so give it a moment.
        if x_works; then
            for _ in $(seq 100); do
                xwininfo -name Form1 >/dev/null 2>&1 && break
                kill -0 "$deskcar_pid" 2>/dev/null || break
                sleep 0.1
            done
        else
            sleep 2
        fi
        "$phone_bin" --port COM1 >/dev/null &
        pids+=($!)
        say "the virtual phone is COM1: in deskcar pick COM1, press \"Go !!\" and drive with" \
            "the phone's keys; \"Exit\", Esc or Ctrl+Q ends deskcar"
    else
        say "using your phone: pick its COM port in deskcar and press \"Go !!\""
    fi
    status=0
    wait "$deskcar_pid" || status=$?
    exit "$status"
fi

# No display: a private X server, a scripted drive, and pictures of it.
why="no display"
[[ $headless == yes ]] && why="--headless"
say "$why: deskcar runs under a private X server, driven by the virtual phone"
out=$(mktemp -d "${TMPDIR:-/tmp}/deskcar-demo.XXXXXX")
work=$out/.work
mkdir -p "$work" "$out/frames"
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

say "starting the X server"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$work/display" \
    2>"$work/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do
    [[ -s $work/display ]] && break
    sleep 0.1
done
display=$(tr -d '\n' <"$work/display")
export DISPLAY=":$display"

# A desktop to drive over.
/usr/bin/convert -size 1280x1024 gradient:'#1d4e89'-'#7fb2e5' \
    -fill '#f4f1de' -draw 'roundrectangle 760,120 1180,420 12,12' \
    -fill '#3d405b' -draw 'rectangle 760,120 1180,150' \
    -fill '#81b29a' -draw 'circle 300,760 300,880' \
    -fill '#e07a5f' -draw 'roundrectangle 40,900 1240,1000 10,10' \
    "$work/desktop.png"
/usr/bin/display -window root "$work/desktop.png" 2>/dev/null || true

say "starting deskcar and the virtual phone, as COM1"
"$phone_bin" --port COM1 --script "$root/scripts/demo/route.txt" >"$out/phone.log" &
phone_pid=$!
pids+=("$phone_pid")
"$deskcar" 2>"$out/deskcar.log" &
deskcar_pid=$!
pids+=("$deskcar_pid")

for _ in $(seq 100); do
    xwininfo -name Form1 >/dev/null 2>&1 && break
    sleep 0.1
done
sleep 0.5
shot() { /usr/bin/import -window root "$1"; }
shot "$out/1-start.png"

# Pick COM1, the first row of the list that opens below the selector, and press "Go !!".
say "picking COM1 and pressing \"Go !!\"; the handshake takes 3.5 s"
xdotool mousemove 414 399 click 1
sleep 0.5
xdotool mousemove 400 419 click 1
sleep 0.3
shot "$out/2-com1-chosen.png"
xdotool mousemove 444 424 click 1

say "driving the demo route and taking a picture every 0.1 s or so (about 10 s)"
# The route is played out when the phone logs its end; it stays on the line after that.
route_over() { grep -q '"event":"script_ended"' "$out/phone.log"; }
# Each frame's time, in microseconds, so that the GIF plays at the real speed.
stamps=()
frame=0
while ! route_over && kill -0 "$phone_pid" 2>/dev/null && ((frame < 200)); do
    stamps+=("${EPOCHREALTIME/[.,]/}")
    shot "$(printf '%s/frames/%03d.png' "$out" "$frame")"
    frame=$((frame + 1))
    sleep 0.1
done
stamps+=("${EPOCHREALTIME/[.,]/}")
shot "$out/3-end.png"
if ! route_over; then
    say "the virtual phone did not play the route to its end: see $out/phone.log"
fi

# "Exit", while the phone is still on the line; the phone goes after deskcar.
xdotool mousemove 36 20 click 1
for _ in $(seq 50); do
    kill -0 "$deskcar_pid" 2>/dev/null || break
    sleep 0.1
done
kill "$phone_pid" 2>/dev/null || true

say "making the GIF from $frame frames"
# A frame lasts until the next was taken (GIF delays are in hundredths of a second); runs of
# identical frames, such as the wait for the handshake, become one frame as long as the run.
gif_frames=()
for ((i = 0; i < frame; i++)); do
    gif_frames+=(-delay $(((stamps[i + 1] - stamps[i] + 5000) / 10000)) \
        "$(printf '%s/frames/%03d.png' "$out" "$i")")
done
/usr/bin/convert -loop 0 "${gif_frames[@]}" -layers RemoveDups -resize 50% "$out/drive.gif"
rm -rf "$work"
echo "deskcar's demo run is in $out: 1-start.png, 2-com1-chosen.png, 3-end.png, drive.gif, frames/"
