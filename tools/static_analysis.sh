#!/usr/bin/env bash
# cppcheck over the applier and the builder, as they are compiled: the
# native tree's compile database has the portable code and the builder, the
# Windows tree's the whole applier. Any finding fails. A finding that is no
# fault is suppressed where it stands, with its reason:
#   // cppcheck-suppress ID ; why
#   tools/static_analysis.sh [NATIVE_BUILD_DIR] [WIN_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:-$root/build/native}
win=${2:-$root/build/win}

# Checks left out, each for its reason:
#   cstyleCast: the applier is written in C style; its casts between Win32
#     handles, messages and pointers are C casts on purpose.
#   lstrlenACalled, lstrcatACalled, lstrcpynACalled: windows.cfg flags these
#     calls by name; the applier's narrow-string calls are these on purpose,
#     each given its room, and a misuse is what the other checks look for.
#   useStlAlgorithm: a plain loop is as clear as the algorithm it names.
#   missingIncludeSystem: the compilers' own headers are not given to cppcheck.
common=(--enable=warning,style,performance,portability --inline-suppr --std=c++17 -j2
  --error-exitcode=1 --quiet --template='{file}:{line}: {severity} {id}: {message}'
  --suppress=cstyleCast --suppress=lstrlenACalled --suppress=lstrcatACalled
  --suppress=lstrcpynACalled --suppress=useStlAlgorithm --suppress=missingIncludeSystem)

status=0
check() {
  local tree=$1 cache=$1/cppcheck
  shift
  mkdir -p "$cache"
  cppcheck --project="$tree/compile_commands.json" --cppcheck-build-dir="$cache" \
    "${common[@]}" "$@" || status=1
}
check "$native" --file-filter='*builder/*' --file-filter='*applier/*' --file-filter='*format/*'
check "$win" --file-filter='*applier/*' --platform=win32A --library=windows
if [ $status -eq 0 ]; then
  echo "static analysis: no findings"
fi
exit $status
