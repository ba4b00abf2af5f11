#!/usr/bin/env bash
# Builds the programs and the sample game folder generator with the release preset (no tests,
# so only CMake, make, a compiler and the JSON headers are needed, installed when missing),
# writes a sample game folder into ./sample when there is none, and starts zelkon there. An
# existing ./sample is kept as it is, with every change made in it; --fresh replaces its game
# files with a new sample's (zelk-sample --force; other files there stay).
# Usage: tools/run-sample.sh [--fresh]
set -euo pipefail
cd "$(dirname "$0")/.."
fresh=0
case "$#:${1:-}" in
    0:) ;;
    1:--fresh) fresh=1 ;;
    *)
        echo "usage: tools/run-sample.sh [--fresh]" >&2
        exit 2
        ;;
esac
bash tools/install-deps.sh build
cmake --preset release >/dev/null
cmake --build --preset release --target zelkon zelkfix zelk-sample
if [ -e sample ] && ((fresh)); then
    build/release/zelk-sample --force sample
    echo "run-sample: the game files of ./sample replaced by a fresh sample game"
elif [ -e sample ]; then
    echo "run-sample: ./sample kept as it is (tools/run-sample.sh --fresh makes a new one)"
else
    build/release/zelk-sample sample
fi
cd sample
exec ../build/release/zelkon
