#!/usr/bin/env bash
# Writes the seed inputs of the fuzz targets (tests/fuzz/corpus/NAME/seed_*)
# from the sample program and the sample package, through the native
# builder: its diff makes the Patch.dat, its pack the package. Inputs that
# found a fault are kept beside the seeds under other names.
#   tools/make_fuzz_seeds.sh [NATIVE_BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/native}
builder=$build/bin/tarvelion-builder
corpus=$root/tests/fuzz/corpus
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work"/{old,new,files}
cp -r "$root"/samples/program/common/. "$root"/samples/program/v1/. "$work/old/"
cp -r "$root"/samples/program/common/. "$root"/samples/program/v2/. "$work/new/"
cp "$root"/samples/package/*.ini "$root"/samples/package/*.txt "$work/files/"
"$builder" diff --old "$work/old" --new "$work/new" --out "$work/Patch.dat" >/dev/null
offset=$(sed -n 's/^set(TARVELION_PACKAGE_OFFSET \([0-9]*\))/\1/p' "$root/CMakeLists.txt")
{ printf MZ; head -c $((offset - 2)) /dev/zero; } >"$work/applier.exe"
"$builder" pack --applier "$work/applier.exe" --files "$work/files" --patch "$work/Patch.dat" \
  --out "$work/package.exe" >/dev/null

python3 - "$work" "$corpus" "$root/samples" <<'PY'
import os, struct, sys
work, corpus, samples = sys.argv[1:4]
def read(path):
    with open(path, 'rb') as f:
        return f.read()
def seed(target, name, data):
    os.makedirs(os.path.join(corpus, target), exist_ok=True)
    with open(os.path.join(corpus, target, 'seed_' + name), 'wb') as f:
        f.write(data)

offset = int(os.path.getsize(os.path.join(work, 'applier.exe')))
patch = read(os.path.join(work, 'Patch.dat'))
old = read(os.path.join(samples, 'program', 'v1', 'settings.ini'))
new = read(os.path.join(samples, 'program', 'v2', 'settings.ini'))

# The package at offset 0, as the archive target reads it.
seed('archive', 'sample_package', read(os.path.join(work, 'package.exe'))[offset:])

# writer faults, u16 old size, the old file, Patch.dat
for refuse in (0, 2):
    seed('patch_data', 'sample_refuse%d' % refuse,
         bytes([refuse]) + struct.pack('<H', len(old)) + old + patch)

# u16 old size, the old file, then steps: odd = a stretch of the old file
# (u16 offset, u16 length), even = step/2 literal bytes
def copy(offset, length, change=False):
    return bytes([3 if change else 1]) + struct.pack('<HH', offset, length) + (b'\x05' if change else b'')
def literal(data):
    return bytes([len(data) * 2]) + data
big = bytes((i * 7 + i // 13) & 0xFF for i in range(3000))
seed('matcher', 'sample_settings', struct.pack('<H', len(old)) + old + literal(new[:40]) + copy(0, len(old)))
seed('matcher', 'shared_stretches', struct.pack('<H', len(big)) + big +
     copy(100, 1200) + literal(b'new bytes') + copy(2000, 900, True) + copy(0, 64))

# names of the package and paths of the patch data, good and refused
names = [b'Update.ini', b'Language.ini', b'Package.bmp', b'\\plugins\\extra.txt', b'\\settings.ini',
         b'..\\escape.txt', b'C:\\abs.txt', b'a/b/../c', b'CON.txt', b'lpt1', b'file. ', b'x:stream']
for i, n in enumerate(names):
    seed('paths', '%02d' % i, n)

# routine byte: 0 ReplaceAll, 1 title, 2 "%p" fill, 3 key, 4 value
lang = read(os.path.join(samples, 'package', 'Language.ini')).split(b'\n')
value = lambda key: next(l.split(b'=', 1)[1] for l in lang if l.startswith(key + b'='))
seed('texts', 'replace_219', bytes([0, 1]) + struct.pack('<H', 260) +
     b'Update program has detected %1 is currently running.\n\nPlease close all instances of it before Update.')
seed('texts', 'replace_line_breaks', bytes([0, 0]) + struct.pack('<H', 1024) + value(b'ID201'))
seed('texts', 'title', bytes([1]) + struct.pack('<HH', 512, 14) + b'Tarvelion Demo' + value(b'ID203'))
seed('texts', 'fill', bytes([2]) + struct.pack('<H', 14) + b'Tarvelion Demo' + value(b'ID355'))
seed('texts', 'key', bytes([3]) + struct.pack('<i', -2147483648))
seed('texts', 'value', bytes([4]) + struct.pack('<H', 260) + value(b'ID206'))
PY
ls -l "$corpus"/*/seed_* | awk '{print $5, $9}'
