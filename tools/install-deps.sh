#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and the package check need, when
# any is missing (through apt-get, with sudo when not run as root).
# Usage: tools/install-deps.sh [build|map|fuzz|bench|lint|ci]
#   build: only what building the programs needs (CMake, make, g++, the JSON headers), no test
#   library;
#   map: that and Graphviz (tools/map-sample.sh draws the sample block with it);
#   fuzz: also clang and libFuzzer; bench: also Google Benchmark and valgrind;
#   lint: also clang-tidy and cppcheck (tools/lint.sh); ci: everything .ci/run needs, Graphviz
#   too, so that the tests that read zelkfix --map with it run there (elsewhere they are
#   skipped without it)
set -euo pipefail
# locales: the locale sources and character maps from which the terminals' tests make their own
# locales (localedef, in a folder of their own).
# nlohmann-json3-dev: the JSON library of the exports and imports, headers only (the programs
# still depend on libc6 alone). jq: the manual pages' examples pipe the exports through it.
packages=(cmake ninja-build g++ nlohmann-json3-dev pkg-config libgtest-dev libgmock-dev
          libvterm-dev gzip dpkg-dev file lintian tmux locales jq)
fuzz=(clang libclang-rt-dev)
case "${1:-}" in
    "") ;;
    build) packages=(cmake make g++ nlohmann-json3-dev) ;;
    map) packages=(cmake make g++ nlohmann-json3-dev graphviz) ;;
    fuzz) packages+=("${fuzz[@]}") ;;
    bench) packages+=(libbenchmark-dev valgrind) ;;
    lint) packages+=(clang-tidy cppcheck) ;;
    ci) packages+=("${fuzz[@]}" clang-tidy cppcheck graphviz) ;;
    *)
        echo "usage: tools/install-deps.sh [build|map|fuzz|bench|lint|ci]" >&2
        exit 2
        ;;
esac
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "install-deps: these packages are missing: ${missing[*]}" >&2
            echo "install-deps: install them as root, or run this as root or with sudo installed" >&2
            exit 1
        fi
        sudo=(sudo)
    fi
    "${sudo[@]}" apt-get update
    # Through env: sudo does not pass the caller's environment on.
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
fi
