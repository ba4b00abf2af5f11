#!/usr/bin/env bash
# The static checks, tools/lint.sh --build (which installs and configures nothing), on a scratch
# compile database of their own, each source with the .clang-tidy of its folder: clean sources
# pass with nothing printed; a finding of either tool fails the run with the finding; and a
# tool that cannot run fails it with the tool's own error: checks that enable none, no compile
# database, a source that is not in it, a clang-tidy that crashes, a cppcheck that stops.
# Usage: lint_test.sh SOURCE_DIR
# Exit status 77 (skipped) where run-clang-tidy, clang-tidy or cppcheck is not installed.
set -euo pipefail
root=$1
for tool in run-clang-tidy clang-tidy cppcheck; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool not found (tools/install-deps.sh lint installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# source_in FOLDER NAME TEXT CHECKS: FOLDER/NAME holds TEXT, checked with CHECKS (FOLDER's
# .clang-tidy), in the compile database FOLDER/build.
source_in() {
    local folder=$work/$1
    mkdir -p "$folder/build"
    printf '%s\n' "$3" >"$folder/$2"
    printf 'Checks: %s\n' "$4" >"$folder/.clang-tidy"
    printf '[{"directory": "%s", "command": "c++ -std=c++20 -c %s", "file": "%s"}]\n' \
        "$folder" "$2" "$folder/$2" >"$folder/build/compile_commands.json"
}
source_in clean clean.cpp 'int twice(int x) { return 2 * x; }' "'-*,readability-braces-around-statements'"
source_in finding finding.cpp 'int first(int x) {
    int a[2] = {x, x};
    if (x) return a[2];
    return 0;
}' "'-*,readability-braces-around-statements'"
source_in none clean.cpp 'int twice(int x) { return 2 * x; }' "'-*,no-such-check'"
# Tools that fail as a crashing clang-tidy and a cppcheck stopped by an error do.
mkdir "$work/crashing" "$work/stopping"
printf '#!/bin/sh\necho "Stack dump: clang-tidy fell over" >&2\nkill -SEGV $$\n' \
    >"$work/crashing/clang-tidy"
printf '#!/bin/sh\necho "cppcheck: error: could not open the project"\nexit 1\n' \
    >"$work/stopping/cppcheck"
chmod +x "$work/crashing/clang-tidy" "$work/stopping/cppcheck"

failures=0
# expect NAME STATUS TEXT PATH_PREFIX -- ARGUMENTS...: the exit status is STATUS and the output
# holds each line of TEXT (nothing at all when TEXT is empty).
expect() {
    local name=$1 expected=$2 text=$3 prefix=$4
    shift 5
    local output result=0 ok=1 line
    output=$(PATH="$prefix$PATH" bash "$root/tools/lint.sh" "$@" 2>&1) || result=$?
    if [ "$result" -ne "$expected" ] || { [ -z "$text" ] && [ -n "$output" ]; }; then ok=0; fi
    while IFS= read -r line; do
        if [ -n "$line" ] && [[ $output != *"$line"* ]]; then ok=0; fi
    done <<<"$text"
    if ((ok)); then
        echo "passed: $name"
    else
        echo "FAILED: $name: exit status $result (expected $expected), output:"
        echo "$output"
        failures=$((failures + 1))
    fi
}
expect "clean sources" 0 "" "" -- --build "$work/clean/build"
expect "a source named" 0 "" "" -- --build "$work/clean/build" "$work/clean/clean.cpp"
expect "a finding of each tool fails the run" 1 \
    "$work/finding/finding.cpp:3:11: warning: statement should be inside braces [readability-braces-around-statements]
$work/finding/finding.cpp:3:20: error: Array 'a[2]' accessed at index 2, which is out of bounds. [arrayIndexOutOfBounds]" \
    "" -- --build "$work/finding/build"
expect "checks that enable none" 2 "Error: no checks enabled." "" -- --build "$work/none/build"
expect "no compile database" 2 "no compile database $work/compile_commands.json" "" -- \
    --build "$work"
expect "a source that is not in the database" 2 \
    "tools/sample/news.cpp: not in $work/clean/build/compile_commands.json" "" -- \
    --build "$work/clean/build" tools/sample/news.cpp
expect "a source that is not there" 2 "tools/sample/no-such-file.cpp: no such source" "" -- \
    --build "$work/clean/build" tools/sample/no-such-file.cpp
expect "clang-tidy crashes" 2 "Stack dump: clang-tidy fell over" "$work/crashing:" -- \
    --build "$work/clean/build"
expect "cppcheck stops" 2 "cppcheck: error: could not open the project" "$work/stopping:" -- \
    --build "$work/clean/build"
if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
