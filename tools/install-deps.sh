#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the package check need, when
# any is missing.
# Usage: tools/install-deps.sh [fuzz|bench|lint|ci]
#   fuzz: also clang and libFuzzer; bench: also Google Benchmark and valgrind;
#   lint: also clang-tidy and cppcheck (tools/lint.sh); ci: everything .ci/run needs
set -euo pipefail
# locales: the locale sources and character maps from which the terminals' tests make their own
# locales (localedef, in a folder of their own).
packages=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libvterm-dev gzip
          dpkg-dev file lintian tmux locales)
fuzz=(clang libclang-rt-dev)
case "${1:-}" in
    "") ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=(libbenchmark-dev valgrind) ;;
    lint) packages+=(clang-tidy cppcheck) ;;
    ci) packages+=("${fuzz[@]}" clang-tidy cppcheck) ;;
    *)
        echo "usage: tools/install-deps.sh [fuzz|bench|lint|ci]" >&2
        exit 2
        ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
