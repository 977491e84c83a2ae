#!/usr/bin/env bash
# A port in use under Wine: pty_peer holds COM7's pseudo-terminal in exclusive mode, as a
# Linux program using the port does, and echoes on COM5, a port made the same way but free.
#   port_in_use.sh PROGRAM [ARGS...]
# Root opens an exclusive tty all the same, so as root the program runs as the unprivileged
# user 65534 in a prefix of its own ("$WINEPREFIX-unprivileged", about 5 s to make); as any
# other user, in WINEPREFIX like the other tests.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[[ -n "${WINEPREFIX:-}" ]] || { echo "WINEPREFIX is not set" >&2; exit 2; }
if ((EUID == 0)); then
    command -v setpriv >/dev/null || { echo "setpriv is not installed: skipped"; exit 77; }
    export WINEPREFIX=$WINEPREFIX-unprivileged
    export DESKCAR_WINE_RUN=$here/unprivileged_wine_run.sh
    # That user's Wine session would outlive the test and hold the prefix.
    trap 'setpriv --reuid=65534 --regid=65534 --clear-groups env WINEPREFIX="$WINEPREFIX" \
        /usr/lib/wine/wineserver -k >/dev/null 2>&1 || true' EXIT
fi
"$here/with_pty_peer.sh" "echo:com5 busy:com7" "$@"
