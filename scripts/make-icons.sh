#!/usr/bin/env bash
# Renders the window icon's PNGs from its SVG source: 32x32 and 16x16, each
# reduced to a palette of 16 colours with a fully transparent ground. The PNGs
# are committed, so a normal build needs no SVG renderer; run this after
# editing the SVG. Needs rsvg-convert (librsvg2-bin) and convert (imagemagick).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 16 32; do
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$tmp/full.png" quillaby.svg
    # -strip keeps the file free of time stamps, so a rerun gives the same bytes.
    convert "$tmp/full.png" -dither None -colors 16 -strip "PNG8:quillaby-$size.png"
done
