#!/usr/bin/env bash
# The Windows build and its tests: cross-builds the `windows` preset with mingw-w64 and runs
# its tests under Wine, in a fresh Wine prefix made for this run; then builds the zip and the
# installer and installs and removes the program with it.
# Called by scripts/test.sh; needs what `scripts/deps.sh --test` installs.
set -euo pipefail
cd "$(dirname "$0")/../.."

prefix=build/windows/wineprefix
wineserver=/usr/lib/wine/wineserver
stop_wine() {
    [[ -d "$prefix" ]] && WINEPREFIX=$PWD/$prefix "$wineserver" -k 2>/dev/null || true
}
trap stop_wine EXIT

started=$(date +%s)
cmake --preset windows >/dev/null
cmake --build --preset windows
# The far end of the COM ports that the serial tests open is a Linux program.
mkdir -p build/windows-host
c++ -std=c++20 -O1 -Wall -Wextra -Werror -o build/windows-host/pty_peer tests/wine/pty_peer.cpp
export DESKCAR_PTY_PEER=$PWD/build/windows-host/pty_peer
# The virtual phone of the Linux build (scripts/test.sh builds it first) drives the end-to-end
# tests; without it they are skipped.
export DESKCAR_PHONE=${DESKCAR_PHONE:-$PWD/build/debug/tools/phone/deskcar-phone}
stop_wine
# The port-in-use test, run as root, makes and stops a prefix of its own beside this one.
rm -rf "$prefix" "$prefix-unprivileged"
# The prefix is made here, before ctest lists any program's tests: Wine's first start takes
# seconds when idle and warm, and a minute or more on a cold, busy machine. wineserver -w
# returns once the session has ended, with the prefix's registry written out.
wine=$(dirname "$wineserver")/wine64
[[ -x $wine ]] || { echo "windows: Wine is not installed ($wine is missing)" >&2; exit 1; }
mkdir -p "$prefix"
wine_started=$(date +%s)
if ! env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX="$PWD/$prefix" WINEDEBUG=-all \
    WINEDLLOVERRIDES=mscoree,mshtml= timeout 300 \
    sh -c '"$1" wineboot --init && "$2" -w' sh "$wine" "$wineserver" \
    </dev/null >build/windows/wineboot.log 2>&1; then
    echo "windows: Wine could not make its prefix $prefix within 300 s" \
        "(see build/windows/wineboot.log)" >&2
    exit 1
fi
echo "windows: Wine's prefix made in $(($(date +%s) - wine_started)) s"
# The unit tests open no window; a display the caller has must not be touched either.
env -u DISPLAY -u WAYLAND_DISPLAY ctest --preset windows -j"$(nproc)"

# What ships: the zip and the installer, which is installed and removed under Wine.
packaging/windows/build.sh build/windows-package >build/windows-package.txt
mapfile -t packages <build/windows-package.txt
WINEPREFIX=$PWD/$prefix env -u DISPLAY -u WAYLAND_DISPLAY \
    tests/package/windows/installer_test.sh "${packages[1]}" "${packages[0]}"
# Through its pages as a user goes, on a private X server: deskcar started from the last one.
WINEPREFIX=$PWD/$prefix env -u DISPLAY -u WAYLAND_DISPLAY \
    tests/package/windows/finish_page_e2e.sh "${packages[1]}"
echo "windows: built and tested in $(($(date +%s) - started)) s"
