#!/usr/bin/env bash
# Installs what is missing, configures, builds and runs every test.
# Usage: tools/test.sh [preset]   (preset: default, or sanitize)
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-default}
bash tools/install-deps.sh
cmake --preset "$preset" -DZELK_TESTS=ON
cmake --build --preset "$preset"
ctest --preset "$preset"
