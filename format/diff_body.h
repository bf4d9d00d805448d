// The difference body of a patch entry: the new file as stretches of the old
// file with a byte-wise difference added, and literal runs between them. A
// region of code whose addresses moved is one copy whose differences are
// mostly zero, which the compressor of the patch data makes almost nothing of.
//
//   +0   u8   4 (BodyDiff; no op byte has this value), or 6 (BodyDiffCalls:
//             the same with the calls of every literal run turned to
//             absolute targets, format/call_targets.h, for code)
//   +1   u32  step count n
//   +5   n x u32  copy lengths      -.
//        n x u32  literal lengths    | the controls, a column each, each
//        n x u32  seeks             -'  column in byte planes (below)
//        difference bytes  (the sum of the copy lengths)
//        literal bytes     (the sum of the literal lengths)
//
// Step k seeks in the old file by seeks[k] (zig-zag signed: 2x for x >= 0,
// 2|x|-1 below 0) from where the previous copy ended (0 at first), takes
// copy lengths[k] old bytes from there, each plus its difference byte modulo
// 256, then literal lengths[k] bytes from the literal section. Like bytes
// stand together so that the compressor sees lengths among lengths and
// differences among differences. A column of n values is stored as n low
// bytes, then n second bytes, then n third and n high ones: the high bytes,
// nearly all zero, make one long run. Turned calls are undone in the buffer
// the literals are gathered in, as they are written.
//
// Every length, seek and section is checked before anything is written: a
// step outside the old file or a section past the data is PatchDataError.
// The old file is read by offset through a callback into a buffer of the
// caller's, so neither the old nor the new file has to be in memory whole.
// Portable: no Windows header.
#pragma once
#include "format/patch_cursor.h"

#include <stddef.h>
#include <stdint.h>

enum { BodyDiff = 4, BodyDiffCalls = 6, DiffBodyHeaderSize = 5 };

// 1 for the first byte of a difference body of either kind.
inline int IsDiffBodyKind(int kind) {
    return kind == BodyDiff || kind == BodyDiffCalls;
}

// Copies size bytes of the old file from offset into to; 1 when all were
// read, 0 otherwise.
typedef int (*OldFileReader)(void* context, uint32_t offset, uint8_t* to, uint32_t size);

// The old file's bytes in place from offset, where the reader's owner can
// show them without a copy (a mapped view): *got of them, 1 to want, valid
// until the next call of view or read; or null (read serves them).
typedef const uint8_t* (*OldFileViewer)(void* context, uint32_t offset, uint32_t want,
                                        uint32_t* got);

struct OldFileAccess {
    OldFileReader read;
    void* context;
    uint32_t size;                // the old file's size
    OldFileViewer view = nullptr; // none: every byte is read
};

// What a difference body holds, found by checking it whole. The sections
// are given by their offsets from the body's first byte.
struct DiffBodyShape {
    uint32_t steps;
    int turnedCalls;       // its kind is BodyDiffCalls
    uint64_t copied;       // the sum of the copy lengths
    uint64_t literalBytes; // the sum of the literal lengths
    uint64_t differences;  // the difference section
    uint64_t literals;     // the literal section
    uint64_t end;          // one past the body
};

// Value k of a control column of `steps` values, from its byte planes, for
// a body whose bytes are all in memory.
inline uint32_t DiffControlAt(const uint8_t* column, uint32_t steps, uint32_t k) {
    const size_t n = steps;
    return (uint32_t)column[k] | (uint32_t)column[n + k] << 8 | (uint32_t)column[2 * n + k] << 16 |
           (uint32_t)column[3 * n + k] << 24;
}

// Checks the body at the cursor (its first byte either kind) against the data
// and, when oldSize is not UINT64_MAX, every step against an old file of that
// size. Moves nothing. PatchDataError for anything that does not fit. Through
// a window the three columns are read side by side, each of their byte planes
// through a part of the window's scratch.
int ReadDiffBodyShape(const PatchCursor* cursor, uint64_t oldSize, DiffBodyShape* shape);
// Walks past a difference body that is not applied.
int SkipDiffBody(PatchCursor* cursor);
// Rebuilds the new file: old bytes and literals are gathered in buffer
// (bufferSize bytes, at least 1) and written a full buffer at a time, less
// the few bytes of a call whose operand is still to come. A body of turned
// calls needs a buffer of CallSize bytes at least: with less it is refused
// as PatchDataError. The body is checked whole first; on PatchDataError
// nothing is written and the cursor stays. Else it moves past the body; a
// read of the old file or a write that fails stops the writing:
// PatchWriteFailed. Patch data that cannot be read after all (a window's
// read that fails) is PatchDataError with what was written so far, which the
// caller drops.
int RunDiffBody(PatchCursor* cursor, const OldFileAccess* old, uint8_t* buffer, uint32_t bufferSize,
                PatchWriter write, void* context);
