// The bodies of the fuzz targets: each takes any bytes, runs one reader of
// untrusted bytes on them and aborts when a result breaks what the reader
// promises. libFuzzer calls them through fuzz_entry.cpp; the replay test
// runs them on every saved corpus without a fuzzer.
#pragma once
#include <cstddef>
#include <cstdint>

// The bytes as a package file whose package begins at offset 0: locates both
// records, decompresses each stream that passes the checks and walks its
// archive, then walks the bytes themselves as an archive. Returns the number
// of archive entries read from the two streams.
int FuzzPackageBytes(const uint8_t* data, size_t size);

// One byte of writer faults, a u16 old-file size, the old file, then the
// rest as Patch.dat: every entry is read, its body both carried out over the
// old file into memory and skipped, and the two walks must end at the same
// byte. Returns the number of entries read.
int FuzzPatchData(const uint8_t* data, size_t size);

// The bytes as a name and as a relative path, through IsPlainFileName and
// IsContainedRelativePath: whatever either lets through must be safe to join
// to its folder. Returns 1 when the path was accepted.
int FuzzPaths(const uint8_t* data, size_t size);

// One byte chooses a text routine (ReplaceAll, the window title, the "%p"
// fill, the language key or value), the rest gives its texts and rooms; the
// result is compared with a plain model of the routine. Returns the routine
// that ran.
int FuzzTexts(const uint8_t* data, size_t size);

// An old and a new file made from the bytes, with stretches of the old one
// in the new one: the builder's matcher and patch writer make the entry, the
// applier's reader must rebuild the new file from it byte for byte. Returns
// the number of ops.
int FuzzMatcherRoundTrip(const uint8_t* data, size_t size);

// One byte of read and write faults, a buffer size, an old file, then the
// rest after the kind byte as a difference body: carried out and skipped, it
// must match a plain reading of the layout, refuse what does not fit before
// writing anything, and end where the skip ends. Returns 1 for a valid body.
int FuzzDiffBody(const uint8_t* data, size_t size);

// An old file and a new one made of its pieces, some with moved addresses:
// the difference body the encoder makes, and the body the builder chooses,
// must rebuild the new file byte for byte. Returns the kind chosen (1 ops,
// 2 difference) or 0.
int FuzzDiffRoundTrip(const uint8_t* data, size_t size);
