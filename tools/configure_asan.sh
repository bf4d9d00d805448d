#!/usr/bin/env bash
# Configures the sanitized native tree: clang with the address and
# undefined-behaviour sanitizers on every file, any finding fatal. Its ctest
# runs every native test sanitized and a short run of each fuzz target; the
# libFuzzer targets are built there (fuzzers/NAME_fuzzer).
#   tools/configure_asan.sh [BUILD_DIR]     (default build/asan)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags"
