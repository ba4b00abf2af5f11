#!/usr/bin/env bash
# Static checks of the programs, the sample tool and the tests, over a build's compile commands:
#   - clang-tidy with the checks of .clang-tidy, through run-clang-tidy: every source of the
#     compile database once, as many at once as there are cores; a finding kept on purpose
#     carries a NOLINT(check) comment with its reason;
#   - cppcheck's warnings over the same sources, less the findings kept, with their reasons, in
#     .cppcheck-suppressions.
# Usage: tools/lint.sh [--build DIR] [FILE...]
#   without --build: installs clang-tidy and cppcheck when they are missing and configures the
#   default build for its compile commands;
#   --build DIR: the compile commands of that configured build (absolute, or relative to the top
#   folder); nothing is installed or configured;
#   FILE...: these sources of the compile database only (default: every one).
# Exit status: 0 when both tools ran and found nothing (nothing is printed then), 1 when they
# ran and found something (the findings are printed), 2 when either could not run (a missing
# tool or compile database, checks that enable none, a source that does not compile, a crash:
# its own error is printed).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: tools/lint.sh [--build DIR] [FILE...]" >&2
    exit 2
}
build=""
while (($# > 0)); do
    case "$1" in
        --build) (($# >= 2)) || usage; build=$2; shift 2 ;;
        --build=*) build=${1#--build=}; shift ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
if [ -z "$build" ]; then
    bash tools/install-deps.sh lint >/dev/null
    cmake --preset default >/dev/null
    build=build/default
fi

cannot_run() {
    echo "lint: $*" >&2
    exit 2
}
for tool in run-clang-tidy clang-tidy cppcheck; do
    command -v "$tool" >/dev/null || cannot_run "$tool not found (tools/install-deps.sh lint installs it)"
done
database=$build/compile_commands.json
[ -f "$database" ] || cannot_run "no compile database $database (configure that build first)"

# The sources named, each as run-clang-tidy's regular expression of its whole path and as
# cppcheck's filter.
tidy_files=()
cppcheck_files=()
for file in "$@"; do
    [ -f "$file" ] || cannot_run "$file: no such source"
    path=$(realpath "$file")
    grep -qF "\"file\": \"$path\"" "$database" || cannot_run "$file: not in $database"
    tidy_files+=("^$(sed 's/[][\.*^$+?(){}|]/\\&/g' <<<"$path")\$")
    # cppcheck names them as the database does, or relative to the folder it runs in.
    cppcheck_files+=("--file-filter=$path" "--file-filter=$(realpath --relative-to=. "$path")")
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The lines of a file that match grep's options and pattern; none is no error.
lines() {
    local file=$1 result=0
    shift
    grep "$@" "$file" || result=$?
    ((result <= 1)) || cannot_run "grep failed on $file ($result)"
}
jobs=$(nproc)
failed=0

# cppcheck writes its findings, in the template's form, on standard error, and why it stopped
# on standard output.
cppcheck_status=0
cppcheck --enable=warning --quiet --library=googletest --library=posix \
    --project="$database" -i "$(realpath "$build")" -j"$jobs" \
    --suppressions-list=.cppcheck-suppressions \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
    "${cppcheck_files[@]+"${cppcheck_files[@]}"}" \
    >"$work/cppcheck.out" 2>"$work/cppcheck.err" || cppcheck_status=$?
if ((cppcheck_status != 0)); then
    echo "lint: cppcheck failed (exit status $cppcheck_status):" >&2
    cat "$work/cppcheck.out" "$work/cppcheck.err" >&2
    failed=1
fi

# run-clang-tidy fails when a clang-tidy does (a crash, no check enabled, a source that does not
# compile); a finding alone is no failure. The compile commands may be g++'s: a g++-only warning
# option there is no finding.
tidy_status=0
run-clang-tidy -quiet -j "$jobs" -p "$build" -clang-tidy-binary "$(command -v clang-tidy)" \
    -extra-arg=-Wno-unknown-warning-option \
    "${tidy_files[@]+"${tidy_files[@]}"}" >"$work/tidy.out" 2>"$work/tidy.err" || tidy_status=$?
if ((tidy_status != 0)); then
    echo "lint: run-clang-tidy failed (exit status $tidy_status):" >&2
    lines "$work/tidy.err" -v -E '^[0-9]+ (warning|error)s?( and [0-9]+ errors?)? generated\.$' >&2
    failed=1
fi

# The findings, without run-clang-tidy's colours, each once, named from the top folder.
sed -e 's/\x1b\[[0-9;]*m//g' "$work/tidy.out" >"$work/tidy.plain"
{
    lines "$work/tidy.plain" -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):'
    if ((cppcheck_status == 0)); then cat "$work/cppcheck.err"; fi
} >"$work/found"
sed "s|^$PWD/||" "$work/found" | sort -u >"$work/findings"
if [ -s "$work/findings" ]; then
    cat "$work/findings"
fi
if ((failed)); then
    exit 2
fi
if [ -s "$work/findings" ]; then
    exit 1
fi
