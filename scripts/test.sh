#!/usr/bin/env bash
# Installs what is missing, builds with warnings as errors under AddressSanitizer and
# UndefinedBehaviorSanitizer, checks the changed sources with clang-tidy and runs every test
# through CTest (Qt offscreen).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/install-deps.sh"
# ccache (used when installed) shares objects between clones: paths are taken relative to the tree.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
cmake -S "$root" -B "$root/build-test" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
      -DQUELLIX_STRICT=ON -DQUELLIX_SANITIZE=ON -DQUELLIX_TESTS=ON \
      -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
cmake --build "$root/build-test" -j "$(nproc)"
# What changed since the last commit but one passes clang-tidy (scripts/tidy.sh --all: every file).
bash "$root/scripts/tidy.sh" "$root/build-test"
cd "$root/build-test"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(nproc)" "$@"
