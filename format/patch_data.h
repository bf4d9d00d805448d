// The patch data, Patch.dat: a count and the patch entries back to back.
//
//   +0   u32  entry count (only the low 16 bits count)
//   +4   entries:
//        +0  u32 old checksum      +4  u32 new checksum
//        +8  u64 creation time     +16 u64 last-write time   (FILETIMEs)
//        +24 relative path, zero-terminated, "\dir\file"
//        body: 3, u32 size, bytes                       (attached file)
//           or ops: 1 u32 len u32 off (copy) | 2 u32 len bytes (insert) | 0 (end)
//           or 4 (6: its code's calls turned) and a difference body
//              (format/diff_body.h)
//           or 5, a base path and a difference body against the file there
//              (format/base_diff_body.h)
//
// All integers little-endian, unaligned. Portable: no Windows header, so the
// applier, the builder and the fuzzers run the same reader. The reader never
// leaves the data: a field that would run past the end is a data error.
// Bodies are handed on in pieces (format/patch_cursor.h), never whole.
#pragma once
#include "format/diff_body.h"
#include "format/patch_cursor.h"
#include "format/path_rules.h"

#include <stddef.h>
#include <stdint.h>

struct PatchEntryHeader {
    uint32_t oldCrc;
    uint32_t newCrc;
    uint64_t creationTime;       // FILETIME, low half first in the data
    uint64_t lastWriteTime;      // FILETIME
    char relativePath[PathRoom]; // zero-terminated
    size_t pathLength;           // without the zero
};

enum {
    PatchCountMask = 0xFFFF, // the count's bits that count: at most 65,535 entries
    PatchEntryHeaderSize = 24,
    BodyAttached = 3,
    OpEnd = 0,
    OpCopy = 1,
    OpInsert = 2
};

// Reads the count's low 16 bits and moves pos past it. PatchDataError when
// fewer than 4 bytes are there.
int ReadPatchCount(PatchCursor* cursor, unsigned* count);
// Reads the entry header field by field and the relative path; the cursor
// then stands at the body's first byte. PatchDataError when the header or
// the path's zero byte lies past the end, or the path does not fit PathRoom
// (no run could join it to a folder).
int ReadEntryHeader(PatchCursor* cursor, PatchEntryHeader* header);
// The body's first byte (BodyAttached or the first op byte) without moving;
// -1 when no byte is left.
int PeekBodyKind(const PatchCursor* cursor);
// An attached body: its size and a cursor at its bytes; the cursor moves past
// the bytes. PatchDataError when the size or the bytes run past the end.
int ReadAttachedBody(PatchCursor* cursor, PatchCursor* bytes, uint32_t* size);
// The checksum of size bytes at the cursor (known to be there); 0 with
// *crc unset when they cannot be read.
int CrcOfPatchBytes(const PatchCursor* bytes, uint64_t size, uint32_t* crc);
// Carries out a patch body's ops over the old file and moves past the end
// byte. Copied old bytes and inserted ones alike are gathered in buffer
// (bufferSize bytes, at least 1) and written a full buffer at a time. A copy op outside the old
// file, a length past the data or an op byte other than 0, 1 and 2 gives PatchDataError at once
// (nothing more is read or written), and so is patch data that cannot be read after all. After a
// failed read of the old file or a failed write nothing more is written, but the ops are still
// walked: PatchWriteFailed.
int RunPatchOps(PatchCursor* cursor, const OldFileAccess* old, uint8_t* buffer, uint32_t bufferSize,
                PatchWriter write, void* context);
// Walks past the body (any kind) without applying it; insert bytes are
// passed over by their length. A base path that IsContainedRelativePath
// refuses is PatchDataError.
int SkipEntryBody(PatchCursor* cursor);

// One op of a patch body as it stands in the data.
struct PatchOpRead {
    int kind;           // OpEnd, OpCopy or OpInsert
    uint32_t length;    // copy and insert
    uint32_t offset;    // copy: in the old file
    PatchCursor insert; // insert: a cursor at its bytes
};
// Reads the op at pos and moves past it (an insert's bytes included).
// PatchDataError for an op byte other than 0, 1 and 2 or a field or insert
// past the end; the copy range is not checked against any old file.
int ReadPatchOp(PatchCursor* cursor, PatchOpRead* op);

// 1 when the relative path stays inside the folder it is joined to and names
// the file it spells there: at most one leading backslash, no ':', and every
// component faithful (format/path_rules.h: not empty, no "." or "..", no
// trailing dot or blank, no device name such as NUL or COM1), with '/' taken
// as a separator too.
int IsContainedRelativePath(const char* path);

// Walks the patch data from its count through the entries the count names and
// sets *longest to the length of the longest relative path as the update run
// joins it to a folder (without its leading backslash), base paths included. The walk stops where
// the run would stop on broken data: at a header that cannot be read, at a
// path that IsContainedRelativePath refuses (the run joins it to nothing and
// it is not counted), and after a body that cannot be walked (its path was
// joined, so it counts). PatchOk when every counted entry was walked, else
// PatchDataError with *longest covering the entries before the stop.
int LongestEntryPath(PatchCursor* cursor, size_t* longest);
