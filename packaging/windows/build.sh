#!/usr/bin/env bash
# Builds deskcar for Windows as it ships: an optimised, stripped deskcar.exe (the
# `windows-release` preset), a zip that holds it with its licence, and an installer made with
# NSIS. All on Linux; prints the paths of the two packages.
#   packaging/windows/build.sh [OUTPUT_FOLDER]   (default: build/windows-package)
set -euo pipefail
cd "$(dirname "$0")/../.."
out=${1:-build/windows-package}

# Only the packages' paths go to standard output.
cmake --preset windows-release >/dev/null
cmake --build --preset windows-release --target deskcar >&2
exe=build/windows-release/app/win32/deskcar.exe
version=$(sed -n 's/.*Version = "\(.*\)";/\1/p' build/windows-release/generated/deskcar/version.h)

mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir "$stage/deskcar-$version"
x86_64-w64-mingw32-strip -o "$stage/deskcar-$version/deskcar.exe" "$exe"
cp LICENSE "$stage/deskcar-$version/LICENSE.txt"
zip_file=$out/deskcar-$version-windows-x64.zip
rm -f "$zip_file"
(cd "$stage" && cmake -E tar cf "$zip_file" --format=zip "deskcar-$version")

size_kb=$(($(stat -c %s "$stage/deskcar-$version/deskcar.exe") / 1024 + 1))
installer=$out/deskcar-$version-windows-x64-setup.exe
makensis -V2 -DVERSION="$version" -DEXE="$stage/deskcar-$version/deskcar.exe" \
    -DLICENSE="$stage/deskcar-$version/LICENSE.txt" -DOUT="$installer" -DSIZE_KB="$size_kb" \
    packaging/windows/deskcar.nsi >/dev/null
echo "$zip_file"
echo "$installer"
