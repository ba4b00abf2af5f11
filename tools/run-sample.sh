#!/usr/bin/env bash
# Builds the programs and the sample game folder generator with the release preset (no tests,
# so only CMake, make, a compiler and the JSON headers are needed, installed when missing),
# writes a sample game folder into ./sample when there is none, and starts zelkon there. An
# existing ./sample is kept as it is, with every change made in it; --fresh replaces it with a
# new sample.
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
    echo "run-sample: ./sample replaced by a fresh sample game folder"
    rm -rf sample
elif [ -e sample ]; then
    echo "run-sample: ./sample kept as it is (tools/run-sample.sh --fresh makes a new one)"
fi
if [ ! -e sample ]; then
    build/release/zelk-sample sample
fi
cd sample
exec ../build/release/zelkon
