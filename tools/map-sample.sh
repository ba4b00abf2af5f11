#!/usr/bin/env bash
# Draws the cell block of the sample game as an SVG picture, the one in the README
# (doc/sample-block.svg): builds zelkfix and the sample generator with the release preset,
# writes a sample game into a temporary folder and runs `zelkfix --map | sfdp -Tsvg` there.
# Drawing needs Graphviz, Debian's package graphviz: when sfdp is missing it is installed with
# apt-get (through tools/install-deps.sh map, with sudo when not run as root), as this script
# says before it does. The programs themselves never need Graphviz.
# Usage: tools/map-sample.sh [picture.svg]   (default: doc/sample-block.svg in the sources)
set -euo pipefail
if (($# > 1)); then
    echo "usage: tools/map-sample.sh [picture.svg]" >&2
    exit 2
fi
root=$(cd "$(dirname "$0")/.." && pwd)
picture=$(realpath -m "${1:-$root/doc/sample-block.svg}")
cd "$root"
if ! command -v sfdp >/dev/null; then
    echo "map-sample: drawing needs Graphviz (sfdp); installing Debian's package graphviz with apt-get"
fi
bash tools/install-deps.sh map
cmake --preset release >/dev/null
cmake --build --preset release --target zelkfix zelk-sample
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/release/zelk-sample "$work/sample" >/dev/null
(cd "$work/sample" && "$root/build/release/zelkfix" --map) >"$work/block.dot"
mkdir -p "$(dirname "$picture")"
sfdp -Tsvg "$work/block.dot" -o "$work/block.svg"
mv "$work/block.svg" "$picture"
echo "map-sample: wrote $picture ($(sfdp -V 2>&1))"
