#!/usr/bin/env bash
# Static checks of the programs, the sample tool and the tests: installs clang-tidy and
# cppcheck when they are missing, configures the default build for its compile commands and
# runs tools/lint-run.sh over every source. Prints nothing and exits 0 when both are clean;
# prints the findings and exits 1 otherwise, and exits 2 with the tool's own error when either
# could not run. Kept findings, each with its reason, are in tools/lint-suppressions.txt.
# Usage: tools/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh lint >/dev/null
# The compile commands of the default build (configured here when it is not yet).
cmake --preset default >/dev/null
exec bash tools/lint-run.sh --build build/default
