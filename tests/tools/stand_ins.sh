# Sourced by the tests of the scripts of tools/: stand-ins for the package tools and the build
# in the folder $bin, and the failed checks counted per case ($case_name). The stand-ins log
# what they are asked to do to $log.

# tree_with SCRIPT: a scratch folder $work (removed at exit) holding $tree/tools with copies of
# tools/SCRIPT and tools/install-deps.sh from $root, the stand-ins' folder $bin and their log
# $log.
tree_with() {
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    tree=$work/tree
    bin=$work/bin
    log=$work/log
    mkdir -p "$tree/tools" "$bin"
    cp "$root/tools/$1" "$root/tools/install-deps.sh" "$tree/tools/"
}

# stub NAME BODY: the program NAME in $bin, a shell script that runs BODY.
stub() {
    printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1"
    chmod +x "$bin/$1"
}

# The package tools as the case's user ($FAKE_UID) meets them: dpkg-query finds no package,
# apt-get logs its arguments (after "sudo " when it runs under sudo), sudo runs its command,
# id -u gives that user.
stub_package_tools() {
    stub dpkg-query 'exit 1'
    stub apt-get "echo \"\${UNDER_SUDO:+sudo }apt-get \$*\" >>'$log'"
    stub sudo "UNDER_SUDO=1 exec \"\$@\""
    stub id "if [ \"\$1\" = -u ]; then echo \"\$FAKE_UID\"; else exec /usr/bin/id \"\$@\"; fi"
}

# stub_build PROGRAM...: cmake logs its arguments; a build puts each PROGRAM (a built file of
# this build) in build/release under its own name.
stub_build() {
    local links=""
    for program in "$@"; do
        links+="ln -sf '$program' build/release/$(basename "$program"); "
    done
    stub cmake "echo \"cmake \$*\" >>'$log'
case \" \$* \" in *' --build '*) mkdir -p build/release; $links;; esac"
}

failures=0
fail() {
    echo "FAILED: $case_name: $*"
    failures=$((failures + 1))
}

# finish NAME: exit status 1 after a failed check, else a line that every case of NAME passed.
finish() {
    if ((failures > 0)); then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "$1: every case passed"
}
