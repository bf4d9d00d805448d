#include "format/patch_data.h"

#include "format/base_diff_body.h"
#include "format/byte_order.h"
#include "format/crc32.h"
#include "format/diff_body.h"
#include "format/path_rules.h"

#include <string.h>

namespace {

// Reads a u32 and moves past it; 0 when fewer than 4 bytes are left.
int TakeU32(PatchCursor* c, uint32_t* value) {
    const uint8_t* bytes = CursorBytes(c, 4);
    if (!bytes)
        return 0;
    *value = ReadU32LE(bytes);
    CursorSkip(c, 4);
    return 1;
}

int IsSeparator(char ch) {
    return ch == '\\' || ch == '/';
}

int AddToCrc(void* context, const uint8_t* bytes, uint32_t size) {
    uint32_t* c = static_cast<uint32_t*>(context);
    *c = CrcUpdate(*c, bytes, size);
    return 1;
}

} // namespace

int ReadPatchCount(PatchCursor* cursor, unsigned* count) {
    uint32_t stored;
    if (!TakeU32(cursor, &stored))
        return PatchDataError;
    *count = stored & PatchCountMask;
    return PatchOk;
}

int ReadEntryHeader(PatchCursor* cursor, PatchEntryHeader* header) {
    const uint8_t* p = CursorBytes(cursor, PatchEntryHeaderSize);
    if (!p)
        return PatchDataError;
    header->oldCrc = ReadU32LE(p);
    header->newCrc = ReadU32LE(p + 4);
    header->creationTime = ReadU64LE(p + 8);
    header->lastWriteTime = ReadU64LE(p + 16);
    PatchCursor c = *cursor;
    CursorSkip(&c, PatchEntryHeaderSize);
    if (!CursorTakeString(&c, header->relativePath, PathRoom, &header->pathLength))
        return PatchDataError;
    *cursor = c;
    return PatchOk;
}

int PeekBodyKind(const PatchCursor* cursor) {
    const uint8_t* kind = CursorBytes(cursor, 1);
    return kind ? *kind : -1;
}

int ReadAttachedBody(PatchCursor* cursor, PatchCursor* bytes, uint32_t* size) {
    PatchCursor c = *cursor;
    uint32_t s;
    if (PeekBodyKind(&c) != BodyAttached)
        return PatchDataError;
    CursorSkip(&c, 1);
    if (!TakeU32(&c, &s) || CursorLeft(&c) < s)
        return PatchDataError;
    *bytes = c;
    *size = s;
    CursorSkip(&c, s);
    *cursor = c;
    return PatchOk;
}

int CrcOfPatchBytes(const PatchCursor* bytes, uint64_t size, uint32_t* crc) {
    PatchCursor walk = *bytes;
    uint32_t c = 0xFFFFFFFFu;
    if (CursorCopy(&walk, size, AddToCrc, &c) != 1)
        return 0;
    *crc = ~c;
    return 1;
}

int ReadPatchOp(PatchCursor* cursor, PatchOpRead* op) {
    const uint8_t* kind = CursorBytes(cursor, 1);
    if (!kind)
        return PatchDataError;
    op->kind = *kind;
    CursorSkip(cursor, 1);
    op->length = op->offset = 0;
    op->insert = *cursor;
    if (op->kind == OpEnd)
        return PatchOk;
    if (op->kind == OpCopy)
        return TakeU32(cursor, &op->length) && TakeU32(cursor, &op->offset) ? PatchOk
                                                                            : PatchDataError;
    if (op->kind != OpInsert || !TakeU32(cursor, &op->length) || CursorLeft(cursor) < op->length)
        return PatchDataError;
    op->insert = *cursor;
    CursorSkip(cursor, op->length);
    return PatchOk;
}

int RunPatchOps(PatchCursor* cursor, const OldFileAccess* old, uint8_t* buffer, uint32_t bufferSize,
                PatchWriter write, void* context) {
    // Old bytes and inserts alike are gathered in the buffer and written a
    // full buffer at a time: a body of many small ops would otherwise cost a
    // write each.
    int writing = 1;
    uint32_t fill = 0;
    for (;;) {
        PatchOpRead op;
        if (ReadPatchOp(cursor, &op) != PatchOk)
            return PatchDataError;
        if (op.kind == OpEnd) {
            if (writing && fill > 0)
                writing = write(context, buffer, fill);
            return writing ? PatchOk : PatchWriteFailed;
        }
        // 64-bit sum: offset + length must not wrap around past the old file.
        if (op.kind == OpCopy && static_cast<uint64_t>(op.offset) + op.length > old->size)
            return PatchDataError;
        for (uint32_t done = 0; writing && done < op.length;) {
            const uint32_t left = op.length - done, room = bufferSize - fill;
            uint32_t piece = left < room ? left : room;
            if (op.kind == OpInsert) {
                const uint8_t* bytes = CursorSpan(&op.insert, piece, &piece);
                if (!bytes || piece == 0)
                    return PatchDataError;
                memcpy(buffer + fill, bytes, piece);
                CursorSkip(&op.insert, piece);
            } else if (!old->read(old->context, op.offset + done, buffer + fill, piece)) {
                writing = 0;
            }
            done += piece;
            fill += piece;
            if (writing && fill == bufferSize) {
                writing = write(context, buffer, fill);
                fill = 0;
            }
        }
    }
}

int SkipEntryBody(PatchCursor* cursor) {
    if (PeekBodyKind(cursor) == BodyAttached) {
        PatchCursor bytes;
        uint32_t size;
        return ReadAttachedBody(cursor, &bytes, &size);
    }
    if (PeekBodyKind(cursor) == BodyBaseDiff) {
        // A base path that would leave the folder is bad data like an entry
        // path, and only a difference body may follow it.
        char base[PathRoom];
        size_t length;
        if (ReadBaseOfBody(cursor, base, &length) != PatchOk || !IsContainedRelativePath(base))
            return PatchDataError;
        return SkipDiffBody(cursor);
    }
    if (IsDiffBodyKind(PeekBodyKind(cursor)))
        return SkipDiffBody(cursor);
    for (;;) {
        PatchOpRead op;
        if (ReadPatchOp(cursor, &op) != PatchOk)
            return PatchDataError;
        if (op.kind == OpEnd)
            return PatchOk;
    }
}

int IsContainedRelativePath(const char* path) {
    const char* p = path;
    if (IsSeparator(*p))
        ++p;
    if (*p == 0)
        return 0;
    for (;;) {
        // One component: [p, q), of characters Windows takes in a name (no
        // ':', which would name a stream or a drive). Made only of dots and
        // blanks ("..") it ends in one, so it is no faithful name either.
        const char* q = p;
        while (*q && !IsSeparator(*q)) {
            if (!IsNameCharacter((unsigned char)*q))
                return 0;
            ++q;
        }
        if (!IsFaithfulName(p, static_cast<size_t>(q - p)))
            return 0;
        if (*q == 0)
            return 1;
        p = q + 1;
    }
}

int LongestEntryPath(PatchCursor* cursor, size_t* longest) {
    *longest = 0;
    unsigned count;
    if (ReadPatchCount(cursor, &count) != PatchOk)
        return PatchDataError;
    for (unsigned i = 0; i < count; ++i) {
        PatchEntryHeader header;
        if (ReadEntryHeader(cursor, &header) != PatchOk ||
            !IsContainedRelativePath(header.relativePath))
            return PatchDataError;
        // The run's joins drop a leading backslash; a leading '/' stays.
        size_t joined = header.pathLength - (header.relativePath[0] == '\\' ? 1 : 0);
        if (joined > *longest)
            *longest = joined;
        // A base file is joined to the same folder.
        PatchCursor base = *cursor;
        char basePath[PathRoom];
        size_t baseLength;
        if (ReadBaseOfBody(&base, basePath, &baseLength) == PatchOk &&
            IsContainedRelativePath(basePath)) {
            baseLength -= basePath[0] == '\\' ? 1 : 0;
            if (baseLength > *longest)
                *longest = baseLength;
        }
        if (SkipEntryBody(cursor) != PatchOk)
            return PatchDataError;
    }
    return PatchOk;
}
