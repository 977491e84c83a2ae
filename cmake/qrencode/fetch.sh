#!/usr/bin/env bash
# Fetches Debian's source package of libqrencode (qrencode) into DIR and unpacks its upstream
# sources there, for a cross build that cannot use the host's library. Needs the deb-src entry
# that scripts/deps.sh --test adds. apt checks the package's description (.dsc) against
# Debian's signed index; the upstream tarball is checked here against the .dsc's SHA-256.
# Usage: fetch.sh DIR   (prints the unpacked source directory)
set -euo pipefail
dir=$1
mkdir -p "$dir"
cd "$dir"
if ! ls qrencode_*.dsc >/dev/null 2>&1; then
    # Only the upstream tarball is used: Debian's packaging part may fail to come without harm.
    apt-get source -qq --download-only qrencode >&2 || true
fi
dsc=$(ls qrencode_*.dsc 2>/dev/null | awk "NR == 1")
[[ -n $dsc ]] || { echo "qrencode's source package could not be fetched (see scripts/deps.sh)" >&2; exit 1; }
read -r sum _ orig < <(awk '/^Checksums-Sha256:/ {on=1; next} /^[^ ]/ {on=0} on && $3 ~ /orig\.tar/ {print $1, $2, $3}' "$dsc")
[[ -f $orig ]] || { echo "qrencode's upstream tarball $orig is missing" >&2; exit 1; }
echo "$sum  $orig" | sha256sum -c --quiet - >&2
source_dir=$(tar tf "$orig" | awk -F/ 'NR == 1 {print $1}')
[[ -d $source_dir ]] || tar xf "$orig"
echo "$dir/$source_dir"
