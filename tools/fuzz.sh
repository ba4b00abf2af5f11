#!/usr/bin/env bash
# Builds the libFuzzer targets with clang++ (AddressSanitizer and UndefinedBehaviorSanitizer)
# into build/fuzz, replays every kept regression input, then fuzzes each target for a
# bounded time starting from its seed corpus. A failing input is kept as
# fuzz/regressions/<target>/crash-* (commit it once fixed, so it is replayed from then on).
# Exits non-zero when a regression input or a new input fails.
# Usage: tools/fuzz.sh [seconds per target]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || ((seconds < 1)); then
    echo "usage: tools/fuzz.sh [seconds per target]" >&2
    exit 2
fi
build=$root/build/fuzz
bash tools/install-deps.sh fuzz
targets=(numeric_text answer_items cell_record line_editor text_fields roster)

# Every target, the programs included: they link the plain library, the fuzz targets an
# instrumented copy of it.
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for target in "${targets[@]}"; do
    binary=$build/fuzz/fuzz_$target
    # Absolute paths: the file reader targets change their current folder.
    regressions=$root/fuzz/regressions/$target
    mkdir -p "$regressions"

    # Inputs that once failed must pass now.
    mapfile -t kept < <(find "$regressions" -type f ! -name '.*' | sort)
    if ((${#kept[@]} > 0)); then
        echo "== $target: replaying ${#kept[@]} regression input(s)"
        if ! "$binary" -runs=1 "${kept[@]}" >"$build/$target-replay.log" 2>&1; then
            echo "!! $target: a regression input fails; see $build/$target-replay.log" >&2
            failed+=("$target")
            continue
        fi
    fi

    # New inputs go to the working corpus in the build folder; the seeds stay as they are.
    work=$build/corpus/$target
    mkdir -p "$work"
    echo "== $target: fuzzing for $seconds s"
    if ! "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -print_final_stats=1 -artifact_prefix="$regressions/" \
        "$work" "$root/fuzz/corpus/$target" >"$build/$target.log" 2>&1; then
        echo "!! $target: failure found, input kept in $regressions/; see $build/$target.log" >&2
        tail -n 40 "$build/$target.log" >&2
        failed+=("$target")
        continue
    fi
    grep -E '^stat::number_of_executed_units' "$build/$target.log" || true
done

if ((${#failed[@]} > 0)); then
    echo "fuzzing failed: ${failed[*]}" >&2
    exit 1
fi
echo "fuzzing passed: ${targets[*]}"
