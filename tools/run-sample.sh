#!/usr/bin/env bash
# Builds the programs, writes a fresh sample game folder into ./sample and starts zelkon there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target zelkon zelkfix zelk-sample
rm -rf sample
build/default/zelk-sample sample
cd sample
exec ../build/default/zelkon
