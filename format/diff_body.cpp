#include "format/diff_body.h"

#include "format/byte_order.h"

#include <string.h>

namespace {

// A seek as stored: zig-zag, so that small moves either way are small numbers.
int64_t SeekOf(uint32_t stored) {
    return (stored & 1) ? -static_cast<int64_t>((stored >> 1) + 1)
                        : static_cast<int64_t>(stored >> 1);
}

// to[i] += difference[i] modulo 256, four bytes at a time where it can: the
// low seven bits of each byte are added apart, and the top bit is the sum's
// own, so that no carry crosses into the next byte.
void AddDifferences(uint8_t* to, const uint8_t* difference, uint32_t size) {
    uint32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        uint32_t a, b;
        memcpy(&a, to + i, 4);
        memcpy(&b, difference + i, 4);
        const uint32_t sum = ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
        memcpy(to + i, &sum, 4);
    }
    for (; i < size; ++i)
        to[i] = static_cast<uint8_t>(to[i] + difference[i]);
}

// Writes the buffer's bytes; 0 when the write fails.
int Flush(uint8_t* buffer, uint32_t* fill, PatchWriter write, void* context) {
    if (*fill == 0)
        return 1;
    int written = write(context, buffer, *fill);
    *fill = 0;
    return written;
}

} // namespace

int ReadDiffBodyShape(const PatchCursor* cursor, uint64_t oldSize, DiffBodyShape* shape) {
    const uint8_t* p = cursor->pos;
    const size_t left = static_cast<size_t>(cursor->end - p);
    if (left < DiffBodyHeaderSize || p[0] != BodyDiff)
        return PatchDataError;
    shape->steps = ReadU32LE(p + 1);
    const uint64_t controlBytes = uint64_t(shape->steps) * 12;
    if (controlBytes > left - DiffBodyHeaderSize)
        return PatchDataError;
    shape->copyLengths = p + DiffBodyHeaderSize;
    shape->literalLengths = shape->copyLengths + 4 * size_t(shape->steps);
    shape->seeks = shape->literalLengths + 4 * size_t(shape->steps);
    shape->copied = shape->literalBytes = 0;
    int64_t at = 0; // where the previous copy ended in the old file
    for (uint32_t k = 0; k < shape->steps; ++k) {
        const uint32_t copy = DiffControlAt(shape->copyLengths, shape->steps, k);
        shape->copied += copy;
        shape->literalBytes += DiffControlAt(shape->literalLengths, shape->steps, k);
        if (oldSize == UINT64_MAX)
            continue;
        // at is checked at every step, so it stays within the old file and a
        // seek or copy of 32 bits cannot take it past 64.
        at += SeekOf(DiffControlAt(shape->seeks, shape->steps, k));
        if (at < 0 || uint64_t(at) + copy > oldSize)
            return PatchDataError;
        at += copy;
    }
    const uint64_t sections = shape->copied + shape->literalBytes;
    if (sections > left - DiffBodyHeaderSize - controlBytes)
        return PatchDataError;
    shape->differences = shape->seeks + 4 * size_t(shape->steps);
    shape->literals = shape->differences + shape->copied;
    shape->end = shape->literals + shape->literalBytes;
    return PatchOk;
}

int SkipDiffBody(PatchCursor* cursor) {
    DiffBodyShape shape;
    if (ReadDiffBodyShape(cursor, UINT64_MAX, &shape) != PatchOk)
        return PatchDataError;
    cursor->pos = shape.end;
    return PatchOk;
}

int RunDiffBody(PatchCursor* cursor, const OldFileAccess* old, uint8_t* buffer, uint32_t bufferSize,
                PatchWriter write, void* context) {
    DiffBodyShape shape;
    if (ReadDiffBodyShape(cursor, old->size, &shape) != PatchOk)
        return PatchDataError;
    cursor->pos = shape.end;
    const uint8_t* difference = shape.differences;
    const uint8_t* literal = shape.literals;
    uint32_t fill = 0;
    int64_t at = 0;
    for (uint32_t k = 0; k < shape.steps; ++k) {
        uint32_t copy = DiffControlAt(shape.copyLengths, shape.steps, k);
        uint32_t literalLength = DiffControlAt(shape.literalLengths, shape.steps, k);
        at += SeekOf(DiffControlAt(shape.seeks, shape.steps, k));
        while (copy > 0) {
            const uint32_t room = bufferSize - fill;
            const uint32_t piece = copy < room ? copy : room;
            uint8_t* to = buffer + fill;
            if (!old->read(old->context, static_cast<uint32_t>(at), to, piece))
                return PatchWriteFailed;
            AddDifferences(to, difference, piece);
            difference += piece;
            at += piece;
            copy -= piece;
            fill += piece;
            if (fill == bufferSize && !Flush(buffer, &fill, write, context))
                return PatchWriteFailed;
        }
        while (literalLength > 0) {
            const uint32_t room = bufferSize - fill;
            const uint32_t piece = literalLength < room ? literalLength : room;
            memcpy(buffer + fill, literal, piece);
            literal += piece;
            literalLength -= piece;
            fill += piece;
            if (fill == bufferSize && !Flush(buffer, &fill, write, context))
                return PatchWriteFailed;
        }
    }
    return Flush(buffer, &fill, write, context) ? PatchOk : PatchWriteFailed;
}
