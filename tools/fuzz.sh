#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (AddressSanitizer and UndefinedBehaviorSanitizer)
# into build/fuzz, replays every kept regression input, then fuzzes each target for a
# bounded time starting from its seed corpus, as many targets at once as there are cores. A
# failing input is kept as fuzz/regressions/<target>/crash-* (commit it once fixed, so it is
# replayed from then on). Exits non-zero when a regression input or a new input fails.
# Usage: tools/fuzz.sh [seconds per target] [preset]   (default 60, fuzz)
#   preset: a configure preset with ZELK_FUZZ on whose build is used (CI passes clang-release,
#   whose build it has made already)
# ZELK_FUZZ_SEED, when set, is every target's random seed (libFuzzer's -seed), so that a run
# can be made again input for input; CI sets it from the commit. Unset, each run draws its own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
preset=${2:-fuzz}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)) || (($# > 2)); then
    echo "usage: tools/fuzz.sh [seconds per target] [preset]" >&2
    exit 2
fi
build=$root/build/$preset
seed=()
if [ -n "${ZELK_FUZZ_SEED:-}" ]; then
    if ! [[ $ZELK_FUZZ_SEED =~ ^[0-9]{1,10}$ ]] || ((10#$ZELK_FUZZ_SEED < 1 || 10#$ZELK_FUZZ_SEED > 4294967295)); then
        echo "tools/fuzz.sh: ZELK_FUZZ_SEED must be a number from 1 to 4294967295" >&2
        exit 2
    fi
    seed=(-seed="$ZELK_FUZZ_SEED")
    echo "== every target seeded with $ZELK_FUZZ_SEED"
fi

bash tools/install-deps.sh fuzz
targets=(numeric_text answer_items cell_record line_editor text_fields deletion cell_map
         line_ends csv json_rows cell_rows)

# Every target, the programs included: they link the plain library, the fuzz targets an
# instrumented copy of it.
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# One target: its regression inputs, then the fuzzing run. Prints what it found; its exit
# status says whether it passed.
fuzz_target() {
    local target=$1
    local binary=$build/fuzz/fuzz_$target
    # The targets take relative paths too; these are absolute so that the logs name them whole.
    local regressions=$root/fuzz/regressions/$target
    mkdir -p "$regressions"

    # Inputs that once failed must pass now.
    local kept
    mapfile -t kept < <(find "$regressions" -type f ! -name '.*' | sort)
    if ((${#kept[@]} > 0)); then
        echo "== $target: replaying ${#kept[@]} regression input(s)"
        if ! "$binary" -runs=1 "${kept[@]}" >"$build/$target-replay.log" 2>&1; then
            echo "!! $target: a regression input fails; see $build/$target-replay.log"
            return 1
        fi
    fi

    # New inputs go to the working corpus in the build folder; the seeds stay as they are.
    local work=$build/corpus/$target
    mkdir -p "$work"
    echo "== $target: fuzzing for $seconds s"
    if ! "$binary" "${seed[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$regressions/" \
        "$work" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        echo "!! $target: failure found, input kept in $regressions/; see $build/$target.log"
        tail -n 40 "$build/$target.log"
        return 1
    fi
    grep -E '^stat::number_of_executed_units' "$build/$target.log"
}

# The targets run side by side, at most one per core; each one's report is printed whole
# when all have ended, in the order of the list. Each job leaves its exit status in
# <target>.status, so that a job that did not end by itself (killed) leaves none.
cores=$(nproc)
for target in "${targets[@]}"; do
    rm -f "$build/$target.status"
    while (($(jobs -rp | wc -l) >= cores)); do wait -n; done
    (
        status=0
        fuzz_target "$target" >"$build/$target.report" 2>&1 || status=$?
        echo "$status" >"$build/$target.status"
    ) &
done
wait

failed=()
for target in "${targets[@]}"; do
    cat "$build/$target.report"
    if [ "$(cat "$build/$target.status" 2>/dev/null)" != 0 ]; then
        failed+=("$target")
    fi
done
if ((${#failed[@]} > 0)); then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed: ${targets[*]}"
