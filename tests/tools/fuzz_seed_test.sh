#!/usr/bin/env bash
# tools/fuzz.sh in a copy of the tools folder, with stand-ins for the package tools (every
# package installed), cmake and the fuzz targets of the build (which log their arguments):
# ZELK_FUZZ_SEED reaches every target's fuzzing run as libFuzzer's -seed, and only then; a seed
# that libFuzzer cannot take is refused before anything is built; a target that fails fails the
# run, and names it.
# Usage: fuzz_seed_test.sh SOURCE_DIR
set -euo pipefail
root=$1

source "$(dirname "$0")/stand_ins.sh"
tree_with fuzz.sh
stub dpkg-query "echo 'install ok installed'"
stub cmake "echo \"cmake \$*\" >>'$log'"
targets=(numeric_text answer_items cell_record line_editor text_fields deletion cell_map
         line_ends csv json_rows cell_rows)
# fuzz_targets FAILING: every target logs "NAME ARGUMENTS" and passes, but FAILING.
fuzz_targets() {
    mkdir -p "$tree/build/clang-release/fuzz"
    for target in "${targets[@]}"; do
        local status=0
        [ "$target" = "$1" ] && status=1
        printf '#!/bin/sh\necho "%s $*" >>"%s"\necho stat::number_of_executed_units: 1\nexit %s\n' \
            "$target" "$log" "$status" >"$tree/build/clang-release/fuzz/fuzz_$target"
        chmod +x "$tree/build/clang-release/fuzz/fuzz_$target"
    done
}
# run NAME SEED: tools/fuzz.sh 1 clang-release with ZELK_FUZZ_SEED=SEED (unset when "-").
run() {
    case_name=$1
    : >"$log"
    status=0
    if [ "$2" = - ]; then
        output=$(PATH="$bin:$PATH" bash "$tree/tools/fuzz.sh" 1 clang-release 2>&1) || status=$?
    else
        output=$(ZELK_FUZZ_SEED=$2 PATH="$bin:$PATH" bash "$tree/tools/fuzz.sh" 1 clang-release 2>&1) ||
            status=$?
    fi
}

fuzz_targets none
run seeded 4294967295
[ "$status" -eq 0 ] || fail "exit status $status: $output"
for target in "${targets[@]}"; do
    grep -q "^$target -seed=4294967295 -max_total_time=1 " "$log" ||
        fail "$target not fuzzed with the seed: $(grep "^$target " "$log")"
done

run unseeded -
[ "$status" -eq 0 ] || fail "exit status $status: $output"
[ "$(grep -c -- '-max_total_time=1 ' "$log")" -eq "${#targets[@]}" ] || fail "not every target ran: $(cat "$log")"
grep -q -- '-seed=' "$log" && fail "a seed given: $(cat "$log")"

for seed in 0 4294967296 12345678901 -3 1e3 ' 7' x; do
    run "refused seed '$seed'" "$seed"
    [ "$status" -eq 2 ] || fail "exit status $status: $output"
    [[ $output == *"ZELK_FUZZ_SEED must be a number from 1 to 4294967295"* ]] || fail "said: $output"
    [ -s "$log" ] && fail "went on: $(cat "$log")"
done

fuzz_targets deletion
run "a target fails" 7
[ "$status" -eq 1 ] || fail "exit status $status: $output"
[[ $output == *"fuzzing failed: deletion"* ]] || fail "said: $output"

((failures == 0))
