#!/usr/bin/env bash
# The README's picture script, tools/map-sample.sh, in a copy of the tools folder with a PATH
# of stand-ins for apt-get, dpkg-query (every package missing), sudo, id, cmake (whose build
# puts this build's programs in place) and sfdp (which keeps the DOT it was given), and of the
# few real tools the scripts use: where sfdp is missing it says that it installs Graphviz and
# installs it with the build tools, through sudo when not run as root; where sfdp is there it
# says nothing of it; it draws the sample's map, into doc/sample-block.svg or the file named;
# a second argument is refused.
# Usage: map_sample_test.sh SOURCE_DIR ZELKFIX ZELK_SAMPLE
set -euo pipefail
root=$1
zelkfix=$(realpath "$2")
sample_tool=$(realpath "$3")

source "$(dirname "$0")/stand_ins.sh"
tree_with map-sample.sh
for tool in bash sh dirname realpath mktemp rm mkdir mv grep ln env cat chmod; do
    ln -s "$(command -v "$tool")" "$bin/$tool"
done
stub_package_tools
stub_build "$zelkfix" "$sample_tool"
# The stand-in sfdp: its version, or the DOT it read kept inside the "picture"; installing
# graphviz brings it.
sfdp_stand_in='if [ "$1" = -V ]; then echo "sfdp - graphviz version stand-in" >&2; exit 0; fi
{ echo "<svg><!--"; cat "$2"; echo "--></svg>"; } >"$4"'
stub apt-get "echo \"\${UNDER_SUDO:+sudo }apt-get \$*\" >>'$log'
case \" \$* \" in *' graphviz '*) printf '#!/bin/sh\n%s\n' '$sfdp_stand_in' >'$bin/sfdp'; chmod +x '$bin/sfdp' ;; esac"

# run NAME UID ARGUMENTS...: runs the script as if by the user UID; leaves the exit status,
# the output and the log.
run() {
    case_name=$1
    local uid=$2
    shift 2
    : >"$log"
    status=0
    output=$(FAKE_UID=$uid PATH="$bin" bash "$tree/tools/map-sample.sh" "$@" 2>&1) || status=$?
}
expect_installs() {
    local sudo=$1
    local expected="${sudo}apt-get update
${sudo}apt-get install -y --no-install-recommends cmake make g++ nlohmann-json3-dev graphviz"
    local installs
    installs=$(grep 'apt-get' "$log")
    [ "$installs" = "$expected" ] || fail "installed: '$installs', expected: '$expected'"
    grep -q '^cmake --preset release$' "$log" || fail "no release preset in: $(cat "$log")"
}
# The picture holds the sample's map, as the stand-in keeps it.
expect_picture() {
    local picture=$1
    [ "$status" -eq 0 ] || fail "exit status $status: $output"
    [ -f "$picture" ] || { fail "no picture $picture: $output"; return; }
    grep -q '^digraph "ZELK.DAT" {$' "$picture" || fail "no map in $picture"
    grep -q 'label="ZELK.DAT: 500 cells of a 500-cell game";' "$picture" ||
        fail "not the sample's block in $picture"
    [[ $output == *"map-sample: wrote $picture (sfdp - graphviz version stand-in)"* ]] ||
        fail "no word of the picture: $output"
}
Announcement="map-sample: drawing needs Graphviz (sfdp); installing Debian's package graphviz with apt-get"

run "as root, without Graphviz" 0
expect_picture "$tree/doc/sample-block.svg"
expect_installs ""
[[ $output == *"$Announcement"* ]] || fail "no word that Graphviz is installed: $output"

rm -f "$bin/sfdp" "$tree/doc/sample-block.svg"
run "as a user, without Graphviz: through sudo, into the file named" 1000 "$work/block.svg"
expect_picture "$work/block.svg"
expect_installs "sudo "
[ ! -e "$tree/doc/sample-block.svg" ] || fail "doc/sample-block.svg drawn as well"

run "with Graphviz" 0
expect_picture "$tree/doc/sample-block.svg"
[[ $output != *"$Announcement"* ]] || fail "says it installs Graphviz: $output"

run "refused: two pictures" 0 a.svg b.svg
[ "$status" -eq 2 ] || fail "exit status $status: $output"
[ ! -s "$log" ] || fail "ran: $(cat "$log")"

finish map-sample
