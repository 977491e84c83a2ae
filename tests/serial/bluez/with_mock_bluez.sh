#!/usr/bin/env bash
# Runs a command against a mock BlueZ (python-dbusmock, bluez_profiles.py) on a private system
# bus of its own: a dbus-daemon with its own configuration, never the machine's system bus.
# The command gets DBUS_SYSTEM_BUS_ADDRESS and BLUEZ_MOCK_LOG (the mock's call log); both
# processes end with the command. Exits 77 (skipped) when dbus-daemon or python-dbusmock is
# missing.
#
# Usage: with_mock_bluez.sh COMMAND [ARGS...]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
python=/usr/bin/python3
if ! command -v dbus-daemon >/dev/null || ! "$python" -c 'import dbusmock' 2>/dev/null; then
    echo "skipped: dbus-daemon or python3-dbusmock is missing" >&2
    exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/deskcar-bluez.XXXXXX")
daemon=
mock=
finish() {
    set +e
    [[ -n $mock ]] && kill "$mock" 2>/dev/null && wait "$mock" 2>/dev/null
    [[ -n $daemon ]] && kill "$daemon" 2>/dev/null && wait "$daemon" 2>/dev/null
    rm -rf "$work"
}
trap finish EXIT

cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=3 3>"$work/address" \
    >/dev/null 2>"$work/daemon.err" &
daemon=$!
for _ in $(seq 100); do
    [[ -s $work/address ]] && break
    sleep 0.05
done
DBUS_SYSTEM_BUS_ADDRESS=$(head -n 1 "$work/address")
export DBUS_SYSTEM_BUS_ADDRESS
export BLUEZ_MOCK_LOG=$work/mock.log

"$python" -m dbusmock --system --template "$here/bluez_profiles.py" -l "$BLUEZ_MOCK_LOG" \
    >/dev/null 2>"$work/mock.err" &
mock=$!
for _ in $(seq 200); do
    if dbus-send --system --print-reply --dest=org.bluez / \
        org.freedesktop.DBus.ObjectManager.GetManagedObjects >/dev/null 2>&1; then
        break
    fi
    sleep 0.05
done

status=0
"$@" || status=$?
exit "$status"
