#!/usr/bin/env bash
# Renders the icon's PNG sizes from kvo.svg (needs rsvg-convert: apt-get install librsvg2-bin). The PNGs
# are kept in the repository so that building and installing need no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 128 256; do
  rsvg-convert -w "$size" -h "$size" kvo.svg -o "kvo-$size.png"
done
