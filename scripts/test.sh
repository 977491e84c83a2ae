#!/usr/bin/env bash
# Sets everything up and runs every test: the unit and integration tests of the debug build,
# the core built and tested without Qt, a plain release build as packagers make it, the
# end-to-end tests under a private Xvfb and in a headless Wayland session, every fuzz target for
# 20 s, the Debian package built, installed, run and removed, and the Windows build with its
# tests under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh --test
# Independent tests run at once, one for each core; those that must run alone say so.
jobs=$(nproc)

# The core and the toolkit interface must build with no Qt at all.
cmake --preset core >/dev/null
cmake --build --preset core
ctest --preset core -j"$jobs"

# As a packager builds: no preset, so warnings are not errors, in a copy of the files a clone
# holds (the tracked ones, and new ones not ignored) with no build in it.
plain=build/plain-release
rm -rf "$plain"
mkdir -p "$plain/source"
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do
        if [[ -e $file ]]; then printf '%s\0' "$file"; fi
    done | xargs -0 cp --parents -t "$plain/source"
cmake -S "$plain/source" -B "$plain/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
CMAKE_BUILD_PARALLEL_LEVEL=$(nproc) cmake --build "$plain/build"

cmake --preset debug >/dev/null
cmake --build --preset debug
# As root (as in CI) the Wayland session can always be entered: not entering it is a failure.
if [[ $(id -u) -eq 0 ]]; then
    export DESKCAR_REQUIRE_WAYLAND=1
fi
ctest --preset debug -j"$jobs"

# Every parser that faces the network or the line, fuzzed for a short while from its seeds; a
# finding fails here and leaves its input in build/fuzz/findings/.
scripts/fuzz.sh 20

# The Debian package from a clean release build: linted, installed, run and purged.
tests/package/check.sh

# The same core cross-built for Windows with mingw-w64, its tests run under Wine.
tests/wine/run.sh
