#!/usr/bin/env bash
# Sets the machine up, builds the project natively and for Windows, and runs
# every test: the portable code natively, then again under the address and
# undefined-behaviour sanitizers with a short run of every fuzz target, cppcheck
# over the applier and the builder, and everything under wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
tools/setup.sh
jobs=$(nproc)

cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j"$jobs"
ctest --test-dir build/native --output-on-failure -j"$jobs"

tools/configure_asan.sh build/asan >/dev/null
cmake --build build/asan -j"$jobs"
ctest --test-dir build/asan --output-on-failure -j"$jobs"

cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j"$jobs"
tools/static_analysis.sh build/native build/win
source tools/wine-env.sh
ctest --test-dir build/win --output-on-failure
