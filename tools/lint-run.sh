#!/usr/bin/env bash
# Runs the static checks over a configured build's compile commands: clang-tidy with a pinned
# list of checks (bugprone, performance, clang-analyzer) and cppcheck's warnings, less the kept
# findings of tools/lint-suppressions.txt. tools/lint.sh installs both tools and configures the
# default build first; this script installs nothing.
# Usage: tools/lint-run.sh [--build DIR] [--checks LIST] [FILE...]
#   --build DIR    the build whose compile_commands.json is read, absolute or relative to the
#                  top folder (default build/default)
#   --checks LIST  clang-tidy's checks instead of the pinned list (the kept ones still go)
#   FILE...        the sources to check, relative to the top folder (default: every tracked
#                  source of the programs, the sample tool and the tests)
# Exit status: 0 when both tools ran and found nothing (nothing is printed then), 1 when they
# ran and found something (the findings are printed), 2 when either could not run (a missing
# tool or compile database, a wrong option, a crash: its own error is printed).
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
    echo "usage: tools/lint-run.sh [--build DIR] [--checks LIST] [FILE...]" >&2
    exit 2
}
build=build/default
# The pinned checks: new checks of a newer clang-tidy come in only by a change here.
checks='-*,bugprone-*,performance-*,clang-analyzer-*'
while (($# > 0)); do
    case "$1" in
        --build) (($# >= 2)) || usage; build=$2; shift 2 ;;
        --build=*) build=${1#--build=}; shift ;;
        --checks) (($# >= 2)) || usage; checks=$2; shift 2 ;;
        --checks=*) checks=${1#--checks=}; shift ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
sources=("$@")
if ((${#sources[@]} == 0)); then
    mapfile -t sources < <(git ls-files 'common/*.cpp' 'zelkon/*.cpp' 'zelkfix/*.cpp' \
        'tools/sample/*.cpp' 'tests/*.cpp')
fi

cannot_run() {
    echo "lint: $*" >&2
    exit 2
}
for tool in clang-tidy cppcheck; do
    command -v "$tool" >/dev/null || cannot_run "$tool not found (tools/lint.sh installs it)"
done
database=$build/compile_commands.json
[ -f "$database" ] || cannot_run "no compile database $database (configure that build first)"
((${#sources[@]} > 0)) || cannot_run "no source to check"
for file in "${sources[@]}"; do
    [ -f "$file" ] || cannot_run "$file: no such source"
done

suppressions=tools/lint-suppressions.txt
file_exclusions=()
cppcheck_suppressions=()
while read -r tool what file; do
    case "$tool" in
        clang-tidy)
            if [ -z "$file" ]; then
                checks+=",-$what"
            else
                file_exclusions+=("$file:$what")
            fi
            ;;
        cppcheck) cppcheck_suppressions+=("--suppress=$what") ;;
    esac
done < <(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$suppressions")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source tools/job-pool.sh

# Every run below is a job of its own; each leaves its standard output, its standard error and
# its command in $work/<n>.{out,err,what}.
count=0
start() {
    local what=$1
    shift
    echo "$what" >"$work/$count.what"
    pool_start "$count" "$@" >"$work/$count.out" 2>"$work/$count.err"
    count=$((count + 1))
}

# cppcheck: warnings (which include its errors) over the same build's files, with files named
# over those alone; a short run, spread over the cores by its own -j.
cppcheck_filters=()
if (($# > 0)); then
    # The file names are as the database gives them, relative or absolute.
    for file in "${sources[@]}"; do
        cppcheck_filters+=("--file-filter=$file" "--file-filter=*/$file")
    done
fi
cppcheck_job=$count
start "cppcheck" cppcheck --enable=warning --quiet --library=googletest --library=posix \
    --project="$database" -i "$PWD/$build" -j"$pool_jobs" \
    --template='{file}:{line}:{column}: {severity}: {message} [{id}]' \
    "${cppcheck_suppressions[@]+"${cppcheck_suppressions[@]}"}" \
    "${cppcheck_filters[@]+"${cppcheck_filters[@]}"}"

# clang-tidy, four files a run. The compile commands are g++'s: a g++-only warning option
# there is no finding.
tidy_jobs=()
for ((i = 0; i < ${#sources[@]}; i += 4)); do
    batch=("${sources[@]:i:4}")
    tidy_jobs+=("$count")
    start "clang-tidy ${batch[*]}" clang-tidy -p "$build" --quiet --checks="$checks" \
        --extra-arg=-Wno-unknown-warning-option "${batch[@]}"
done
pool_wait

# The lines of a file that match grep's options and pattern; none is no error.
lines() {
    local file=$1 result=0
    shift
    grep "$@" "$file" || result=$?
    ((result <= 1)) || cannot_run "grep failed on $file ($result)"
}

# A run that failed is reported with its own error; clang-tidy also fails on a source that
# does not compile, whose errors are findings as well.
failed=0
for ((n = 0; n < count; n++)); do
    if [ "${pool_status[$n]}" -ne 0 ] ||
        grep -q '^Error while trying to load a compilation database' "$work/$n.err"; then
        echo "lint: $(cat "$work/$n.what") failed (exit status ${pool_status[$n]}):" >&2
        lines "$work/$n.err" -v -E '^[0-9]+ (warning|error)s?( and [0-9]+ errors?)? generated\.$' >&2
        # cppcheck says why on its standard output (clang-tidy only adds its usage there).
        if ((n == cppcheck_job)); then cat "$work/$n.out" >&2; fi
        failed=1
    fi
done

findings=$work/findings
: >"$findings"
for n in "${tidy_jobs[@]}"; do
    lines "$work/$n.out" -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):'
done | while IFS= read -r line; do
    keep=1
    for exclusion in "${file_exclusions[@]+"${file_exclusions[@]}"}"; do
        file=${exclusion%%:*}
        check=${exclusion#*:}
        case "$line" in *"/$file:"*"[$check]"*) keep=0 ;; esac
    done
    if ((keep)); then echo "$line"; fi
done >>"$findings"
# cppcheck writes its findings, in the template's form, on standard error: when it ran to its
# end, everything there is one.
if [ "${pool_status[$cppcheck_job]}" -eq 0 ]; then
    cat "$work/$cppcheck_job.err" >>"$findings"
fi

if [ -s "$findings" ]; then
    sort -u "$findings"
fi
if ((failed)); then
    exit 2
fi
if [ -s "$findings" ]; then
    exit 1
fi
