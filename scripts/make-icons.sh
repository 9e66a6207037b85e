#!/usr/bin/env bash
# Renders the window icon's PNGs from its SVG source: 32x32 and 16x16, each
# reduced to a palette of 16 colours with a fully transparent ground; and for
# docks, launchers and software centres 48, 64, 128 and 256 pixels square in
# full colour, the ball filling most of the square as desktop icons do. The PNGs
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

# The ball is 14 units across in the 32-unit square: a 16-unit square around
# it leaves a thin margin.
sed 's/viewBox="0 0 32 32"/viewBox="8 8 16 16"/' quillaby.svg >"$tmp/large.svg"
for size in 48 64 128 256; do
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "$tmp/full.png" "$tmp/large.svg"
    convert "$tmp/full.png" -strip "PNG32:quillaby-$size.png"
done
