#!/usr/bin/env bash
# Runs a Windows test program under Wine with pty_peer playing the far end of its COM ports:
#   with_pty_peer.sh "PEER_ARGS" PROGRAM [ARGS...]
# pty_peer is a Linux program that tests/wine/run.sh builds and names in DESKCAR_PTY_PEER;
# without it the test is skipped (77). DESKCAR_WINE_RUN names the script that runs Wine
# (wine_run.sh unless set).
set -euo pipefail
here=$(dirname "$0")
[[ -n "${DESKCAR_PTY_PEER:-}" && -x "${DESKCAR_PTY_PEER}" ]] ||
    { echo "DESKCAR_PTY_PEER names no pty_peer program: skipped"; exit 77; }
[[ -n "${WINEPREFIX:-}" ]] || { echo "WINEPREFIX is not set" >&2; exit 2; }
peer_args=$1
shift
run=${DESKCAR_WINE_RUN:-$here/wine_run.sh}

# A program run first makes the prefix, and with it the dosdevices folder the links go in.
"$run" cmd /c exit </dev/null >/dev/null 2>&1 || true
work=$(mktemp -d)
trap 'exec 3>&-; wait 2>/dev/null; rm -rf "$work"' EXIT
mkfifo "$work/in"
# shellcheck disable=SC2086
"$DESKCAR_PTY_PEER" "$WINEPREFIX/dosdevices" $peer_args <"$work/in" >"$work/out" &
exec 3>"$work/in"
for _ in $(seq 100); do
    grep -q ready "$work/out" 2>/dev/null && break
    sleep 0.05
done
grep -q ready "$work/out" || { echo "pty_peer did not start" >&2; exit 2; }
"$run" "$@"
