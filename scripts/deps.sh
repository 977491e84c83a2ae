#!/usr/bin/env bash
# Installs, from Debian's packages, what deskcar needs to be built, tested and run.
# Usage: scripts/deps.sh [--test]   (--test adds what the tests and benchmarks need)
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    qt6-base-dev qt6-base-dev-tools libgl-dev libxcb-cursor0
    # Traditional Chinese for the port selector's placeholder text, and sans faces close to the
    # ones the window's design names.
    fonts-noto-cjk fonts-dejavu-core fonts-liberation
    xvfb xauth xdotool x11-utils imagemagick fontconfig libxdamage1
)
if [[ "${1:-}" == "--test" ]]; then
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev)
    # The Windows build: the cross compiler, GoogleTest's sources to build with it, Wine to run
    # what it builds, and NSIS for the installer.
    packages+=(g++-mingw-w64-x86-64-posix googletest wine64 nsis)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -ne 0 ]] && sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
