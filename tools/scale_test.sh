#!/usr/bin/env bash
# The scale test at the sizes a publisher ships: for each data file size, a
# program of a main exe and a data file of that size is built into a package
# by the native builder, checked by verify and updated through the real
# applier's wizard under wine, and the installed files compared with the new
# version (tests/scale/scale_test.sh, which CTest runs at 300 MiB). Prints
# one markdown table (also written as table.md in the output folder).
#
#   tools/scale_test.sh [--out DIR] [--keep-going] [--added] [SIZE_MIB]...
#
# Sizes are MiB of the data file; by default 1024, 2560 and 3994 (1, 2.5 and
# 3.9 GiB). A failing size ends the campaign (with --keep-going the next size
# is tried), and the script exits 1 naming the size and the step. Each
# size's files are removed after its run; the largest needs about four times
# the data file's size of free disk. With --added the data file is new in
# the new version, so the package carries it whole: the applier then unpacks
# patch data of about its size.
#
# Times are wall-clock seconds of one run. The builder's and verify's peaks
# are their maximum resident set (`/usr/bin/time -v`). The applier's are read
# from /proc of the wine process that runs it, every 0.1 s: private is the
# peak of RssAnon (its resident private memory: heap, stacks, buffers and
# wine's own; the views of files are page cache and not in it), resident the
# peak resident set with the views of files (VmHWM). The applier's time is
# the whole wizard run, from start to exit, the update being most of it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/scale"
keep_going= added=
sizes=()
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --keep-going) keep_going=1; shift ;;
    --added) added=1; shift ;;
    -*) echo "usage: $0 [--out DIR] [--keep-going] [--added] [SIZE_MIB]..." >&2; exit 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || sizes=(1024 2560 3994)

cd "$root"
cmake -S . -B build/native -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native -j2 --target tarvelion-builder >/dev/null
cmake -S . -B build/win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/win -j2 --target applier windriver >/dev/null
source tools/wine-env.sh

mkdir -p "$out"
out=$(realpath "$out")
figures="$out/figures.txt"
: >"$figures"
failed=()
for size in "${sizes[@]}"; do
  echo "== data file of $size MiB"
  if ! SCALE_ADDED=$added SCALE_WORK="$out" bash tests/scale/scale_test.sh build/win \
      build/native/bin/tarvelion-builder "$size" "$figures" | tee "$out/run-$size.log"; then
    failed+=("$size MiB: $(grep -m1 '^FAIL' "$out/run-$size.log" || echo 'no FAIL line')")
    [ -n "$keep_going" ] || break
  fi
done

{
  echo "| data file | package | builder s | builder peak MiB | verify s | verify peak MiB | applier s | applier peak private MiB | applier peak resident MiB |"
  echo "|---|---|---|---|---|---|---|---|---|"
  while read -r mib package bs bm vs vm as ap ar; do
    printf '| %s MiB%s | %s MiB | %s | %s | %s | %s | %s | %s | %s |\n' "$mib" "${added:+, added}" \
      "$(awk -v b="$package" 'BEGIN { printf "%.2f", b / 1048576 }')" "$bs" "$bm" "$vs" "$vm" \
      "$as" "$ap" "$ar"
  done <"$figures"
  for f in "${failed[@]}"; do echo "| $f |"; done
} | tee "$out/table.md"
if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}" >&2
  exit 1
fi
