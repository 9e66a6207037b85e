#!/usr/bin/env bash
# Renders the window icon's PNGs from its SVG source. The PNGs are committed,
# so a normal build needs no SVG renderer; run this after editing the SVG.
# Needs rsvg-convert (Debian: librsvg2-bin).
set -euo pipefail
cd "$(dirname "$0")/../data/icons"

for size in 16 32; do
    rsvg-convert --width "$size" --height "$size" --format png \
        --output "quillaby-$size.png" quillaby.svg
done
