#!/usr/bin/env bash
# The benchmark's proof must be able to fail: patch data of a few pairs and a
# tree, made by the benchmark's tool, is proven byte for byte by the
# applier's reader; the same data with one byte changed, cut short, or held
# against another new folder is refused.
#   patch_size_proof_test.sh PATCH_SIZE_TOOL
set -euo pipefail
tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A program-like pair (code with changed pointers, a moved block), a pair
# where nothing is shared, and a tree with changed, new, unchanged and
# emptied files in subfolders.
python3 - "$work" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
def put(side, rel, data):
    path = os.path.join(root, side, *rel.split("/"))
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
code = bytes(rng.randrange(64) for _ in range(600_000))
new = bytearray(code[4096:] + code[:4096])
for at in range(100, len(new) - 8, 700):
    new[at:at + 4] = rng.randbytes(4)
put("old", "App.exe", code)
put("new", "App.exe", bytes(new))
put("old", "lib/other.dll", rng.randbytes(50_000))
put("new", "lib/other.dll", rng.randbytes(60_000))
for i in range(40):
    text = ("module %d\n" % i + "line of text\n" * (20 + i)).encode()
    put("old", "pkg/m%02d/README.md" % i, text)
    put("new", "pkg/m%02d/README.md" % i, text if i % 3 else text + b"changed\n")
put("new", "pkg/added/index.js", b"export default 1;\n" * 50)
put("old", "data/empty.bin", rng.randbytes(300))
put("new", "data/empty.bin", b"")
PY

"$tool" --out "$work/patch.dat" --main App.exe "$work/old" "$work/new" >"$work/made.txt"
proof=$("$tool" --prove "$work/patch.dat" "$work/old" "$work/new")
echo "$proof"
entries=$(sed -n 's/.*entries=\([0-9]*\).*/\1/p' "$work/made.txt")
[ "$entries" = 18 ] || { echo "FAIL: $entries entries made, not 18"; exit 1; }
grep -q "^proven=18 " <<<"$proof" || { echo "FAIL: the data was not proven whole"; exit 1; }

refused() { # what, then the proof's arguments
  local what=$1; shift
  if "$tool" --prove "$@" >/dev/null 2>"$work/why.txt"; then
    echo "FAIL: $what was proven"; exit 1
  fi
  echo "ok    $what refused: $(cat "$work/why.txt")"
}
size=$(stat -c %s "$work/patch.dat")
for at in $((size / 3)) $((size / 2)) $((size - 2)); do
  python3 -c 'import sys; d = bytearray(open(sys.argv[1], "rb").read()); i = int(sys.argv[3])
d[i] ^= 0x01; open(sys.argv[2], "wb").write(d)' "$work/patch.dat" "$work/changed.dat" "$at"
  refused "a byte changed at $at of $size" "$work/changed.dat" "$work/old" "$work/new"
done
head -c $((size - 1)) "$work/patch.dat" >"$work/short.dat"
refused "the data cut short" "$work/short.dat" "$work/old" "$work/new"
cp -r "$work/new" "$work/other"
printf 'x' >>"$work/other/lib/other.dll"
refused "another new folder" "$work/patch.dat" "$work/old" "$work/other"
echo "PASS"
