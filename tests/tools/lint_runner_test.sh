#!/usr/bin/env bash
# The lint runner (tools/lint-run.sh, not tools/lint.sh, which installs its tools) on one source
# of this build: clean with the pinned checks, its findings with a check that finds something,
# and a failure with the tool's own error when a tool cannot run: a --checks list that enables
# no check, no compile database, a missing source, a clang-tidy that crashes, a cppcheck that stops with an error.
# Usage: lint_runner_test.sh SOURCE_DIR BUILD_DIR
# Exit status 77 (skipped) where clang-tidy or cppcheck is not installed.
set -euo pipefail
root=$1
build=$2
for tool in clang-tidy cppcheck; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool not found (tools/install-deps.sh lint installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Tools that fail as a crashing clang-tidy and a cppcheck stopped by an error do.
mkdir "$work/crashing" "$work/stopping" "$work/empty-build"
printf '#!/bin/sh\necho "Stack dump: clang-tidy fell over" >&2\nkill -SEGV $$\n' \
    >"$work/crashing/clang-tidy"
printf '#!/bin/sh\necho "cppcheck: error: could not open the project"\nexit 1\n' \
    >"$work/stopping/cppcheck"
chmod +x "$work/crashing/clang-tidy" "$work/stopping/cppcheck"

file=tools/sample/news.cpp
failures=0
# expect NAME STATUS TEXT [PATH_PREFIX] -- ARGUMENTS...: the runner's exit status is STATUS and
# its output holds TEXT (nothing at all when TEXT is empty).
expect() {
    local name=$1 expected=$2 text=$3 prefix=$4
    shift 5
    local output result=0
    output=$(PATH="$prefix$PATH" bash "$root/tools/lint-run.sh" "$@" 2>&1) || result=$?
    if [ "$result" -ne "$expected" ] ||
        { [ -z "$text" ] && [ -n "$output" ]; } ||
        { [ -n "$text" ] && [[ $output != *"$text"* ]]; }; then
        echo "FAILED: $name: exit status $result (expected $expected), output:"
        echo "$output"
        failures=$((failures + 1))
    else
        echo "passed: $name"
    fi
}
expect "the pinned checks find nothing" 0 "" "" -- --build "$build" "$file"
expect "a finding fails the run" 1 "news.cpp:18:20: warning: statement should be inside braces" \
    "" -- --build "$build" --checks='-*,readability-braces-around-statements' "$file"
expect "checks that enable none" 2 "Error: no checks enabled." "" -- \
    --build "$build" --checks='-*,no-such-check' "$file"
expect "no compile database" 2 "no compile database $work/empty-build/compile_commands.json" \
    "" -- --build "$work/empty-build" "$file"
expect "a source that is not there" 2 "tools/sample/no-such-file.cpp: no such source" "" -- \
    --build "$build" tools/sample/no-such-file.cpp
expect "clang-tidy crashes" 2 "Stack dump: clang-tidy fell over" "$work/crashing:" -- \
    --build "$build" "$file"
expect "cppcheck stops" 2 "cppcheck: error: could not open the project" "$work/stopping:" -- \
    --build "$build" "$file"
if ((failures > 0)); then
    echo "$failures case(s) failed"
    exit 1
fi
