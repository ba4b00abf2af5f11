#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench) and runs them, then prints the figures and the
# budget verdicts. Exit status 0 when every budget passed, 1 when one failed.
# Usage: tools/bench.sh [benchmark options...]   e.g. --benchmark_repetitions=3
# The benchmarks work in a temporary folder under $TMPDIR (default /tmp): put it on the kind
# of disk the game's folder lives on, since the roster figures include fsync.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh bench

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELK_BENCHMARKS=ON -DZELK_TESTS=OFF
cmake --build build/bench --target zelk_bench_cells zelk_bench_roster zelk_bench_typing zelk_bench_process zelk_bench_repair zelk_bench_scripted

verdicts=$(mktemp)
trap 'rm -f "$verdicts"' EXIT
broken=()
for bench in cells roster typing process repair scripted; do
    echo
    echo "==== zelk_bench_$bench"
    # The table goes to the terminal; the FIGURE/PASS/FAIL lines are also kept for the summary.
    # Exit status 1 is a budget that failed (its FAIL line says which); anything else is a
    # benchmark that could not run to its end.
    status=0
    ./build/bench/bench/zelk_bench_$bench "$@" | tee -a "$verdicts" || status=${PIPESTATUS[0]}
    if [ "$status" -ne 0 ] && [ "$status" -ne 1 ]; then broken+=("zelk_bench_$bench (exit status $status)"); fi
done

echo
echo "==== Figures and budgets"
grep -E '^(FIGURE|PASS|FAIL) ' "$verdicts" || true
passed=$(grep -c '^PASS ' "$verdicts" || true)
failed=$(grep -c '^FAIL ' "$verdicts" || true)
echo
if [ ${#broken[@]} -gt 0 ]; then
    echo "Benchmarks that did not run to their end: ${broken[*]}"
    exit 1
fi
if [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
    echo "All $passed budgets passed."
    exit 0
fi
echo "$failed of $((passed + failed)) budgets failed."
exit 1
