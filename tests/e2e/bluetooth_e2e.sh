#!/usr/bin/env bash
# deskcar reaching the virtual phone as a paired Bluetooth phone, through a mock BlueZ on a
# private system bus (run under tests/serial/bluez/with_mock_bluez.sh), under a private X server
# (Xvfb, -noreset). The mock hands deskcar one end of a socket pair for each connection; the
# other end is relayed to the virtual phone's pseudo-terminal (lib/bluetooth_bridge.py).
#
# Checks: the selector lists the phone by its name on the first free name (COM2, the phone's own
# port being COM1); with Bluetooth switched off, "Go !!" says so in a box and the selector stays;
# switched on, "Go !!" connects and the phone receives the three handshake commands at their
# times; a key drives the car; the phone hanging up stops the car and one box names the
# Bluetooth link, the selector comes back; picking the phone again reconnects and drives. This
# computer ending the link (Device1.Disconnect, then DisconnectProfile): the car stops, one box
# says so, deskcar lets go of the socket (the bridge sees it closed), and the phone picked again
# connects. A phone out of reach (BlueZ's page timeout 5 s after connecting was asked): one box
# names the Bluetooth phone.
# Prints the time from "Go !!" to the connection the mock made.
#
# Usage: bluetooth_e2e.sh deskcar deskcar-phone phone_message_box [KEEP]
set -euo pipefail

deskcar=$1
phone=$2
message_box=$3
keep=${4:-}

# shellcheck source=tests/e2e/lib/x11.sh
source "$(dirname "$0")/lib/x11.sh"
need_tools Xvfb xdotool xwininfo dbus-send
[[ -n ${DBUS_SYSTEM_BUS_ADDRESS:-} ]] || {
    echo "skipped: run under tests/serial/bluez/with_mock_bluez.sh" >&2
    exit 77
}
start_work
# shellcheck source=tests/e2e/lib/phone.sh
source "$(dirname "$0")/lib/phone.sh"

keep_artefacts "$keep"

start_desktop 1280x1024

bluez() { dbus-send --system --print-reply --dest=org.bluez / "org.bluez.Mock.$1" "${@:2}" >/dev/null; }
bluez AddAdapter string:hci0 string:deskcar-test
bluez AddSerialPhone string:hci0 string:00:1B:DC:0F:AA:01 "string:Nokia 6310i" \
    "string:$work/bluetooth-phone"

start_bridge() {
    /usr/bin/python3 "$(dirname "$0")/lib/bluetooth_bridge.py" "$work/bluetooth-phone" \
        "$XDG_RUNTIME_DIR/deskcar/ports/COM1" >"$work/bridge.log" 2>&1 &
    pids+=($!)
}
screen_changes() {
    shot "$work/change-1.png"
    sleep 0.3
    shot "$work/change-2.png"
    not same_picture "$work/change-1.png" "$work/change-2.png"
}
box_says() { # TEXT NAME: the open box is the one the toolkit draws for TEXT
    shot_box "$2"
    close_box || true
    "$message_box" "$1" 2>"$work/message-box-stderr.txt" &
    pids+=($!)
    wait_for 30 box_open && sleep 0.3 && shot_box "$2-reference" && close_box || true
    same_picture "$work/$2.png" "$work/$2-reference.png"
}

# 1 and 2 held drive the car in a circle about 230 pixels across, so that it stays on the pane
# (where a screenshot can see it move) however long the link takes to drop on a busy machine.
printf '%s\n' "expect AT+CMER=3,2 $handshake_wait_ms" "wait 500" "press 1" "press 2" "wait 1500" \
    "quit" >"$work/script.txt"
start_phone "$work/script.txt"
start_bridge
start_deskcar

# The list, open, with the phone on it by name.
xdotool mousemove "${combo_at[@]}" click 1
sleep 0.5
shot "$work/1-list-open.png"
xdotool key Escape
sleep 0.3

# Bluetooth switched off: told at "Go !!", nothing else changes.
bluez SetPowered string:hci0 boolean:false
pick_port 1
click_go
check "Bluetooth switched off is told in a box" wait_for 30 box_open
sleep 0.3
check "the box says Bluetooth is switched off" box_says "Cannot open COM2 (Nokia 6310i \
(Bluetooth)): Bluetooth is switched off. Switch it on in the desktop's Bluetooth settings \
(or: bluetoothctl power on), then press \"Go !!\" again." powered-off-box
bluez SetPowered string:hci0 boolean:true

pick_port 1
click_go
check "the handshake ends" wait_for 30 has_command "$cmer"
connected_ms=$(sed -n 's/^connected //p' "$work/bridge.log" | head -1)
echo "the mock BlueZ handed the connection over $((connected_ms - clicked_ms)) ms after \"Go !!\""
check_handshake_commands
check "the phone reports 1 pressed" wait_for 30 grep -q '"key":"1","pressed":true' "$log"
sleep 0.3
check "the car drives" screen_changes

# The phone quits: its Bluetooth link drops.
check "a box opens when the link drops" wait_for 30 box_open
sleep 0.3
shot "$work/2-lost.png"
check "the box names the Bluetooth link" box_says "The Bluetooth link to Nokia 6310i (COM2) \
dropped: the phone went out of reach, was switched off, or ended the connection. Check the \
phone. Then press \"Go !!\" to connect again." lost-box
check "only one box was shown" not box_open
shot "$work/3-selector-back.png"
check "the selector is back" \
    not same_area "$work/3-selector-back.png" "$work/background.png" $selector_area

# Reconnect: the phone back, picked again by its name. It holds 4 until it is ended: its going
# would hang up, and stop the car, while the screenshots that must see the car move are taken.
printf '%s\n' "expect AT+CMER=3,2 $handshake_wait_ms" "wait 300" "press 4" "wait 600000" \
    >"$work/script.txt"
start_phone "$work/script.txt"
pick_port 1
click_go
check "the handshake runs again" wait_for 30 has_command "$cmer"
check "the phone reports 4 pressed" wait_for 30 grep -q '"key":"4","pressed":true' "$log"
sleep 0.3
check "the car drives again" screen_changes

# This computer ends the link, as its Bluetooth settings or bluetoothctl would: BlueZ asks
# deskcar to let go, and the link stays up only as long as deskcar holds the socket.
device=/org/bluez/hci0/dev_00_1B_DC_0F_AA_01
links_let_go() { grep -c 'deskcar closed the link' "$work/bridge.log" || true; }
more_let_go() { (($(links_let_go) > $1)); }
handshakes() { commands | grep -cxF -- "$cmer" || true; }
more_handshakes() { (($(handshakes) > $1)); }
for how in Disconnect DisconnectProfile; do
    let_go=$(links_let_go)
    arguments=()
    [[ $how == DisconnectProfile ]] && arguments=(string:00001101-0000-1000-8000-00805f9b34fb)
    dbus-send --system --print-reply --dest=org.bluez "$device" "org.bluez.Device1.$how" \
        "${arguments[@]}" >/dev/null
    check "$how: a box opens" wait_for 30 box_open
    check "$how: deskcar lets go of the socket" wait_for 30 more_let_go "$let_go"
    sleep 0.3
    check "$how: the car stops" not screen_changes
    check "$how: the box says the link was ended on this computer" box_says "The Bluetooth \
link to Nokia 6310i (COM2) was ended on this computer, in the desktop's Bluetooth settings or \
by another program. Then press \"Go !!\" to connect again." "ended-by-$how-box"
    check "$how: only one box was shown" not box_open
    shown=$(handshakes)
    pick_port 1
    click_go
    check "$how: picked again, the handshake runs again" wait_for 30 more_handshakes "$shown"
    sleep 2.5
    check "$how: the phone, connected again, answers" not box_open
done

# A phone out of reach: BlueZ's page timeout comes 5 s after it was asked to connect, after
# the first command was due at 2 s. The user is told of the Bluetooth phone by its name.
dbus-send --system --print-reply --dest=org.bluez "$device" org.bluez.Device1.Disconnect \
    >/dev/null
check "Disconnect: a box opens" wait_for 30 box_open
close_box
bluez SetConnectDelay string:00:1B:DC:0F:AA:01 uint32:5000
bluez SetConnectError string:00:1B:DC:0F:AA:01 string:org.bluez.Error.Failed \
    string:br-connection-page-timeout
pick_port 1
click_go
check "a phone out of reach is told in a box" wait_for 30 box_open
sleep 0.3
check "the box names the phone that did not answer over Bluetooth" box_says "No answer from \
Nokia 6310i (COM2): the phone did not take the Bluetooth connection in time. Check that it is \
switched on, near this computer, and not connected to another device. Then press \"Go !!\" to \
connect again." out-of-reach-box
sleep 3.5
check "BlueZ's late page timeout shows no second box" not box_open
exit_deskcar
check "\"Exit\" ends deskcar with status 0" exits_with 0 "$deskcar_pid"
finish
