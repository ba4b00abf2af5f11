#!/usr/bin/env bash
# Static checks of the programs, the sample tool and the tests: clang-tidy with a pinned list
# of checks (bugprone, performance, clang-analyzer) and cppcheck's warnings. Prints nothing and
# exits 0 when both are clean; prints the findings and exits 1 otherwise. Kept findings, each
# with its reason, are in tools/lint-suppressions.txt.
# Usage: tools/lint.sh
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh lint >/dev/null
# The compile commands of the default build (configured here when it is not yet).
cmake --preset default >/dev/null
build=build/default
suppressions=tools/lint-suppressions.txt

# The pinned checks: new checks of a newer clang-tidy come in only by a change here.
checks='-*,bugprone-*,performance-*,clang-analyzer-*'
file_exclusions=()
while read -r tool what file; do
    [ "$tool" = clang-tidy ] || continue
    if [ -z "$file" ]; then
        checks+=",-$what"
    else
        file_exclusions+=("$file:$what")
    fi
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$suppressions")

mapfile -t sources < <(git ls-files 'common/*.cpp' 'zelkon/*.cpp' 'zelkfix/*.cpp' \
    'tools/sample/*.cpp' 'tests/*.cpp')

findings=$(mktemp)
trap 'rm -f "$findings"' EXIT

# clang-tidy, four files at a time in parallel; only the warnings' own lines are kept. The
# compile commands are g++'s: a g++-only warning option there is no finding.
printf '%s\n' "${sources[@]}" |
    xargs -P4 -n4 clang-tidy -p "$build" --quiet --checks="$checks" \
        --extra-arg=-Wno-unknown-warning-option 2>/dev/null |
    grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' |
    while IFS= read -r line; do
        keep=1
        for exclusion in "${file_exclusions[@]+"${file_exclusions[@]}"}"; do
            file=${exclusion%%:*}
            check=${exclusion#*:}
            case "$line" in *"/$file:"*"[$check]"*) keep=0 ;; esac
        done
        [ $keep -eq 1 ] && echo "$line"
    done >>"$findings" || true

# cppcheck: warnings (which include its errors) over the same build's files.
cppcheck_suppressions=()
while read -r tool what _; do
    [ "$tool" = cppcheck ] && cppcheck_suppressions+=("--suppress=$what")
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$suppressions")
cppcheck --enable=warning --quiet --library=googletest --library=posix \
    --project="$build/compile_commands.json" -i "$PWD/$build" -j4 \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
    "${cppcheck_suppressions[@]}" 2>>"$findings" >/dev/null || true

if [ -s "$findings" ]; then
    sort -u "$findings"
    exit 1
fi
