#!/usr/bin/env bash
# The builder on one large file: for each size, a synthetic old version of a
# data file (blocks of random bytes and blocks of words from a small
# vocabulary) and a new one (scattered edits every MiB or so, a few long
# inserts and cuts, one block of 16 MiB moved from the front to the back),
# beside a small main exe; then `diff` and `build` of that pair, each timed
# with its peak resident memory (`/usr/bin/time -v`), and the patch data
# proven with `verify`. Figures, not assertions. The files are deleted after
# each size: keep one run at a time on a machine. --diff-only leaves out
# `build` (and so `verify`), which takes as long again.
#
#   tools/large_pair_bench.sh [--out DIR] [--jobs N] [--applier EXE] [--diff-only] SIZE_GIB...
#
# e.g. tools/large_pair_bench.sh 1 2.5 3.9
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/build/large-pair-bench"
jobs=0
applier="$root/build/win/bin/applier.exe"
sizes=()
commands=(diff build)
while [ $# -gt 0 ]; do
  case "$1" in
    --out) out=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --applier) applier=$2; shift 2 ;;
    --diff-only) commands=(diff); shift ;;
    -*) echo "usage: $0 [--out DIR] [--jobs N] [--applier EXE] SIZE_GIB..." >&2; exit 2 ;;
    *) sizes+=("$1"); shift ;;
  esac
done
[ ${#sizes[@]} -gt 0 ] || { echo "usage: $0 [--out DIR] [--jobs N] [--applier EXE] SIZE_GIB..." >&2; exit 2; }

if [ ! -f "$root/build/native/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$root/build/native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$root/build/native" -j2 --target tarvelion-builder >/dev/null
builder="$root/build/native/bin/tarvelion-builder"
if [ ! -f "$applier" ]; then
  if [ ! -f "$root/build/win/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$root/build/win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
      -DCMAKE_BUILD_TYPE=Release >/dev/null
  fi
  cmake --build "$root/build/win" -j2 --target applier >/dev/null
fi

# generate OLD NEW BYTES: the pair, written in pieces (never whole in memory).
generate() {
  python3 - "$@" <<'EOF'
import random, sys
old_path, new_path, size = sys.argv[1], sys.argv[2], int(sys.argv[3])
MiB = 1 << 20
rng = random.Random(20261213)
words = [rng.randbytes(16) for _ in range(4096)]
block = 64 << 10
with open(old_path, "wb") as f:
    left = size
    while left > 0:
        n = min(block, left)
        if rng.random() < 0.5:
            f.write(rng.randbytes(n))
        else:
            f.write(b"".join(rng.choices(words, k=n // 16 + 1))[:n])
        left -= n

# The new file as pieces: ("old", from, to) or ("fresh", count).
pieces, at = [], 0
moved = (8 * MiB, 24 * MiB) if size > 64 * MiB else None
def old_range(a, b):
    global at
    if moved and a < moved[1] and b > moved[0]:
        if a < moved[0]:
            pieces.append(("old", a, moved[0]))
        if b > moved[1]:
            pieces.append(("old", moved[1], b))
    else:
        pieces.append(("old", a, b))
while at < size:
    step = rng.randint(MiB // 2, 3 * MiB // 2)
    end = min(size, at + step)
    old_range(at, end)
    at = end
    if at >= size:
        break
    r = rng.random()
    if r < 0.01:    # a long insert
        pieces.append(("fresh", rng.randint(MiB, 4 * MiB)))
    elif r < 0.02:  # a long cut
        at = min(size, at + rng.randint(MiB, 4 * MiB))
    else:           # a scattered edit: some bytes give way to others
        replaced = rng.randint(1, 200)
        pieces.append(("fresh", rng.randint(1, 300)))
        at = min(size, at + replaced)
if moved:
    pieces.append(("old", moved[0], moved[1]))
with open(old_path, "rb") as old, open(new_path, "wb") as f:
    for p in pieces:
        if p[0] == "fresh":
            f.write(rng.randbytes(p[1]))
            continue
        old.seek(p[1])
        left = p[2] - p[1]
        while left > 0:
            chunk = old.read(min(left, 16 * MiB))
            f.write(chunk)
            left -= len(chunk)
EOF
}

# measure LABEL COMMAND...: prints seconds and peak MiB of one run.
measure() {
  local label=$1; shift
  local log="$out/time.log"
  /usr/bin/time -v "$@" >"$out/$label.out" 2>"$log" || { cat "$log" >&2; exit 1; }
  local secs peak
  secs=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, t, ":"); s = 0; for (i = 1; i <= n; i++) s = s * 60 + t[i]; print s}' "$log")
  peak=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' "$log")
  cpu=$(awk -F': ' '/(User|System) time \(seconds\)/ {s += $2} END {print s}' "$log")
  echo "$secs $cpu $peak"
}

mkdir -p "$out"
printf '| size (GiB) | larger file (MiB) | command | seconds | CPU seconds | s / GiB | peak RSS (MiB) | peak / larger file | patch data (bytes) |\n|---|---|---|---|---|---|---|---|---|\n'
for gib in "${sizes[@]}"; do
  dir="$out/pair-$gib"
  rm -rf "$dir"
  mkdir -p "$dir/old" "$dir/new"
  bytes=$(python3 -c "print(int(float('$gib') * (1 << 30)))")
  generate "$dir/old/data.bin" "$dir/new/data.bin" "$bytes"
  head -c 65536 "$builder" >"$dir/old/main.exe"
  { head -c 65536 "$builder"; echo new; } >"$dir/new/main.exe"
  "$builder" init --new "$dir/new" --main-file main.exe "$dir/files" >/dev/null
  larger=$(stat -c %s "$dir/old/data.bin" "$dir/new/data.bin" | sort -n | tail -1)
  for command in "${commands[@]}"; do
    if [ "$command" = diff ]; then
      run=("$builder" diff --old "$dir/old" --new "$dir/new" --out "$dir/Patch.dat")
    else
      run=("$builder" build --old "$dir/old" --new "$dir/new" --files "$dir/files"
           --applier "$applier" --out "$dir/Update.exe")
    fi
    [ "$jobs" != 0 ] && [ "$command" = build ] && run+=(--jobs "$jobs")
    read -r secs cpu peak < <(measure "$command" "${run[@]}")
    patch=$(stat -c %s "$dir/Patch.dat")
    awk -v g="$gib" -v l="$larger" -v c="$command" -v s="$secs" -v u="$cpu" -v p="$peak" -v d="$patch" \
      'BEGIN { printf "| %s | %.0f | %s | %.1f | %.1f | %.1f | %.0f | %.2f | %d |\n", g, l / 1048576, c, s, u, s / (l / 1073741824), p, p * 1048576 / l, d }'
  done
  if [ -f "$dir/Update.exe" ]; then
    "$builder" verify --old "$dir/old" --new "$dir/new" "$dir/Update.exe" >"$out/verify.out" 2>&1 ||
      { echo "large_pair_bench: verify failed for $gib GiB:" >&2; cat "$out/verify.out" >&2; exit 1; }
  fi
  rm -rf "$dir"
done
