#include "format/patch_data.h"

#include "format/base_diff_body.h"
#include "format/byte_order.h"
#include "format/diff_body.h"

#include "format/path_rules.h"

#include <string.h>

namespace {

size_t Left(const PatchCursor* c) {
    return static_cast<size_t>(c->end - c->pos);
}

// Reads a u32 and moves past it; 0 when fewer than 4 bytes are left.
int TakeU32(PatchCursor* c, uint32_t* value) {
    if (Left(c) < 4)
        return 0;
    *value = ReadU32LE(c->pos);
    c->pos += 4;
    return 1;
}

int IsSeparator(char ch) {
    return ch == '\\' || ch == '/';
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
    if (Left(cursor) < PatchEntryHeaderSize)
        return PatchDataError;
    const uint8_t* p = cursor->pos;
    header->oldCrc = ReadU32LE(p);
    header->newCrc = ReadU32LE(p + 4);
    header->creationTime = ReadU64LE(p + 8);
    header->lastWriteTime = ReadU64LE(p + 16);
    const uint8_t* path = p + PatchEntryHeaderSize;
    const void* zero = memchr(path, 0, static_cast<size_t>(cursor->end - path));
    if (!zero)
        return PatchDataError;
    header->relativePath = reinterpret_cast<const char*>(path);
    header->pathLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - path);
    cursor->pos = static_cast<const uint8_t*>(zero) + 1;
    return PatchOk;
}

int PeekBodyKind(const PatchCursor* cursor) {
    return cursor->pos < cursor->end ? *cursor->pos : -1;
}

int ReadAttachedBody(PatchCursor* cursor, const uint8_t** bytes, uint32_t* size) {
    PatchCursor c = *cursor;
    uint32_t s;
    if (PeekBodyKind(&c) != BodyAttached)
        return PatchDataError;
    c.pos += 1;
    if (!TakeU32(&c, &s) || Left(&c) < s)
        return PatchDataError;
    *bytes = c.pos;
    *size = s;
    cursor->pos = c.pos + s;
    return PatchOk;
}

int ReadPatchOp(PatchCursor* cursor, PatchOpRead* op) {
    if (Left(cursor) < 1)
        return PatchDataError;
    op->kind = *cursor->pos++;
    op->length = op->offset = 0;
    op->insert = NULL;
    if (op->kind == OpEnd)
        return PatchOk;
    if (op->kind == OpCopy)
        return TakeU32(cursor, &op->length) && TakeU32(cursor, &op->offset) ? PatchOk
                                                                            : PatchDataError;
    if (op->kind != OpInsert || !TakeU32(cursor, &op->length) || Left(cursor) < op->length)
        return PatchDataError;
    op->insert = cursor->pos;
    cursor->pos += op->length;
    return PatchOk;
}

int RunPatchOps(PatchCursor* cursor, const uint8_t* old, uint32_t oldSize, PatchWriter write,
                void* context) {
    int writing = 1;
    for (;;) {
        PatchOpRead op;
        if (ReadPatchOp(cursor, &op) != PatchOk)
            return PatchDataError;
        if (op.kind == OpEnd)
            return writing ? PatchOk : PatchWriteFailed;
        const uint8_t* from = op.insert;
        if (op.kind == OpCopy) {
            // 64-bit sum: offset + length must not wrap around past the old file.
            if (static_cast<uint64_t>(op.offset) + op.length > oldSize)
                return PatchDataError;
            from = old + op.offset;
        }
        if (writing && op.length > 0 && !write(context, from, op.length))
            writing = 0;
    }
}

int SkipEntryBody(PatchCursor* cursor) {
    if (PeekBodyKind(cursor) == BodyAttached) {
        const uint8_t* bytes;
        uint32_t size;
        return ReadAttachedBody(cursor, &bytes, &size);
    }
    if (PeekBodyKind(cursor) == BodyBaseDiff) {
        // A base path that would leave the folder is bad data like an entry
        // path, and only a difference body may follow it.
        const char* base;
        size_t length;
        if (ReadBaseOfBody(cursor, &base, &length) != PatchOk || !IsContainedRelativePath(base))
            return PatchDataError;
        return SkipDiffBody(cursor);
    }
    if (PeekBodyKind(cursor) == BodyDiff)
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
        const char* basePath;
        size_t baseLength;
        if (ReadBaseOfBody(&base, &basePath, &baseLength) == PatchOk &&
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
