#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and integration tests of the debug build,
# the core built and tested without Qt, the end-to-end tests under a private Xvfb and in a
# headless Wayland session, the Debian package built, installed, run and removed, and the
# Windows build with its tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --test
# Independent tests run at once, one for each core; those that must run alone say so.
jobs=$(nproc)

# The core and the toolkit interface must build with no Qt at all.
cmake --preset core >/dev/null
cmake --build --preset core
ctest --preset core -j"$jobs"

cmake --preset debug >/dev/null
cmake --build --preset debug
# As root (as in CI) the Wayland session can always be entered: not entering it is a failure.
if [[ $(id -u) -eq 0 ]]; then
    export DESKCAR_REQUIRE_WAYLAND=1
fi
ctest --preset debug -j"$jobs"

# The Debian package from a clean release build: linted, installed, run and purged.
tests/package/check.sh

# The same core cross-built for Windows with mingw-w64, its tests run under Wine.
tests/wine/run.sh
