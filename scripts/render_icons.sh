#!/usr/bin/env bash
# Renders each program's scalable icon into the PNG sizes that icon themes look for first.
# The PNGs are committed beside their SVG, as the main window's bitmaps are, so that building
# deskcar needs no SVG renderer; run this after changing an SVG (it needs rsvg-convert, from
# Debian's librsvg2-bin). The package check compares them with the SVG.
# Usage: scripts/render_icons.sh
set -euo pipefail
cd "$(dirname "$0")/.."

sizes=(48 64 128 256)
for svg in app/desktop/icons/*.svg tools/phone/desktop/icons/*.svg; do
    dir=$(dirname "$svg")
    name=$(basename "$svg" .svg)
    for size in "${sizes[@]}"; do
        mkdir -p "$dir/${size}x${size}"
        rsvg-convert --width "$size" --height "$size" "$svg" -o "$dir/${size}x${size}/$name.png"
    done
done
