#!/usr/bin/env python3
"""Writes the new version of a file from the old one: a few regions
overwritten, bytes inserted and bytes removed, spread over the whole file,
the same every time for the same file and seed. Most of the new file is
old bytes, so its patch is small whatever the size.

    make_versions.py OLD NEW SEED
"""
import os
import random
import sys

CHUNK = 8 << 20


def edits(size, seed):
    """(position, removed, inserted) at eight places, in file order."""
    rng = random.Random(seed)
    out = []
    for i in range(8):
        position = size * (2 * i + 1) // 16 + rng.randrange(4096)
        kind = i % 3
        removed = 0 if kind == 1 else 1000 + rng.randrange(3000)  # overwritten or removed
        inserted = 0 if kind == 2 else 1000 + rng.randrange(3000)
        out.append((min(position, size), removed, rng.randbytes(inserted)))
    return out


def main():
    old_path, new_path, seed = sys.argv[1], sys.argv[2], sys.argv[3]
    size = os.path.getsize(old_path)
    at = 0
    with open(old_path, "rb") as old, open(new_path, "wb") as new:

        def copy_to(end):
            nonlocal at
            while at < end:
                piece = old.read(min(CHUNK, end - at))
                if not piece:
                    raise SystemExit(f"{old_path} ended early")
                new.write(piece)
                at += len(piece)

        for position, removed, inserted in edits(size, seed):
            copy_to(max(position, at))
            new.write(inserted)
            removed = min(removed, size - at)
            old.seek(removed, os.SEEK_CUR)
            at += removed
        copy_to(size)


if __name__ == "__main__":
    main()
