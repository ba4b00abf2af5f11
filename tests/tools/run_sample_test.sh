#!/usr/bin/env bash
# The README's run command, tools/run-sample.sh, in a copy of the tools folder with stand-ins
# for apt-get, dpkg-query (every package missing), sudo, id and cmake (whose build puts this
# build's programs in place): it installs only CMake, make and g++, through sudo when not run
# as root; it writes ./sample when there is none and keeps an existing one with its changes;
# --fresh replaces its game files; zelkon starts in it; any other argument is refused. Then the
# README's lines after it: zelkfix started in ./sample, and zelk-sample [--force] FOLDER.
# Usage: run_sample_test.sh SOURCE_DIR ZELKON ZELKFIX ZELK_SAMPLE
set -euo pipefail
root=$1
zelkon=$(realpath "$2")
zelkfix=$(realpath "$3")
sample_tool=$(realpath "$4")

source "$(dirname "$0")/stand_ins.sh"
tree_with run-sample.sh
stub_package_tools
stub_build "$zelkon" "$zelkfix" "$sample_tool"
# run NAME UID ARGUMENTS...: runs the script as if by the user UID with zelkon's answers (Enter, then 3 to quit)
# on its standard input; leaves the exit status, the output and the log.
run() {
    case_name=$1
    local uid=$2
    shift 2
    : >"$log"
    status=0
    output=$(printf '\n3\n' | FAKE_UID=$uid PATH="$work/bin:$PATH" \
        bash "$tree/tools/run-sample.sh" "$@" 2>&1) || status=$?
}
expect_installs() {
    local sudo=$1
    local expected="${sudo}apt-get update
${sudo}apt-get install -y --no-install-recommends cmake make g++ nlohmann-json3-dev"
    local installs
    installs=$(grep 'apt-get' "$log")
    [ "$installs" = "$expected" ] || fail "installed: '$installs', expected: '$expected'"
    grep -q '^cmake --preset release$' "$log" || fail "no release preset in: $(cat "$log")"
}
expect_zelkon_ran() {
    [ "$status" -eq 0 ] || fail "exit status $status: $output"
    [[ $output == *"ZELK TAVOX TOOLS!"* ]] || fail "zelkon's title screen is not shown: $output"
}
game_files() {
    (cd "$tree/sample" && ls)
}

run "as root, no sample folder yet" 0
expect_zelkon_ran
expect_installs ""
[ "$(game_files | tr '\n' ' ')" = "MAIL.TXT TAVOX.DAT ZELK.DAT ZELK.TXT " ] ||
    fail "sample folder: $(game_files | tr '\n' ' ')"
cp -a "$tree/sample" "$work/generated"

printf 'an edit of the news\r\n' >>"$tree/sample/ZELK.TXT"
cp -a "$tree/sample" "$work/edited"
run "an existing sample folder is kept" 0
expect_zelkon_ran
diff -r "$work/edited" "$tree/sample" >/dev/null || fail "./sample changed"
[[ $output == *"./sample kept as it is (tools/run-sample.sh --fresh makes a new one)"* ]] ||
    fail "no word that ./sample is kept: $output"

run "--fresh makes a new sample folder" 0 --fresh
expect_zelkon_ran
diff -r "$work/generated" "$tree/sample" >/dev/null || fail "./sample is not a fresh sample"
[[ $output == *"the game files of ./sample replaced by a fresh sample game"* ]] ||
    fail "no word that ./sample is replaced: $output"

run "as a user, through sudo" 1000
expect_zelkon_ran
expect_installs "sudo "

# The README's next lines: zelkfix on the sample, and the generator's own command line, which
# creates a missing folder, refuses one that holds game files and replaces them with --force.
case_name="cd sample && ../build/release/zelkfix"
status=0
output=$(cd "$tree" && printf '5\n' | (cd sample && ../build/release/zelkfix) 2>&1) || status=$?
[ "$status" -eq 0 ] && [[ $output == *"YOU QUIT THE PROGRAM!"* ]] ||
    fail "exit status $status: $output"
case_name="build/release/zelk-sample FOLDER"
(cd "$tree" && build/release/zelk-sample other) || fail "a new folder: exit status $?"
diff -r "$work/generated" "$tree/other" >/dev/null || fail "other is not a sample"
printf 'an edit\r\n' >>"$tree/other/MAIL.TXT"
cp -a "$tree/other" "$work/other-edited"
status=0
output=$(cd "$tree" && build/release/zelk-sample other 2>&1) || status=$?
[ "$status" -eq 1 ] && [[ $output == *"other holds game files already"* ]] ||
    fail "an existing folder: exit status $status: $output"
diff -r "$work/other-edited" "$tree/other" >/dev/null || fail "other's files changed"
case_name="build/release/zelk-sample --force FOLDER"
(cd "$tree" && build/release/zelk-sample --force other) || fail "exit status $?"
diff -r "$work/generated" "$tree/other" >/dev/null || fail "other's files are not replaced"

for arguments in "--new" "--fresh --fresh" "sample"; do
    # shellcheck disable=SC2086
    run "refused: $arguments" 0 $arguments
    [ "$status" -eq 2 ] || fail "exit status $status: $output"
    [ ! -s "$log" ] || fail "ran: $(cat "$log")"
done

finish run-sample
