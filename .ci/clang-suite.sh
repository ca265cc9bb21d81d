#!/usr/bin/env bash
# The suite of the tree it is in, memcheck aside, built by clang N with
# warnings as errors into build-clang: a release's own clang, where
# .ci/debian-steps.sh runs it as the plain user of a minimal Debian.
# Usage: bash .ci/clang-suite.sh N
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-clang -DCMAKE_CXX_COMPILER="clang++-$1" -DELAPSED_WERROR=ON
cmake --build build-clang -j "$(nproc)"
cd build-clang
ctest -j "$(nproc)" -LE memcheck --output-on-failure
