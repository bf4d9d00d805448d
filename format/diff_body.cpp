#include "format/diff_body.h"

#include "format/byte_order.h"
#include "format/call_targets.h"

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

// Writes the first `settled` bytes of the buffer and moves the rest (at
// most the four bytes of a call whose operand is still to come) to its
// start; 0 when the write fails.
int Flush(uint8_t* buffer, uint32_t* fill, uint32_t settled, PatchWriter write, void* context) {
    if (settled == 0)
        return 1;
    if (!write(context, buffer, settled))
        return 0;
    memmove(buffer, buffer + settled, *fill - settled);
    *fill -= settled;
    return 1;
}

// Through a window the scratch is cut in this many parts: a byte plane of a
// column each, two for the differences and two for the literals.
enum { ScratchParts = 16, ColumnParts = 12 };

uint32_t PartRoom(const PatchCursor* body) {
    return body->window ? body->window->scratchRoom / ScratchParts : 0;
}

// A control column read value after value: n low bytes, then n second bytes,
// and so on, each plane through a cursor of its own. Not to be copied: its
// cursors point at its windows.
struct Column {
    PatchCursor planes[4];
    PatchWindow sides[4];
};

void OpenColumn(Column* column, const PatchCursor* body, uint32_t steps, uint32_t index) {
    const uint32_t part = PartRoom(body);
    for (uint32_t plane = 0; plane < 4; ++plane) {
        const uint32_t at = 4 * index + plane;
        column->planes[plane] = SideCursor(body, DiffBodyHeaderSize + uint64_t(steps) * at,
                                           &column->sides[plane], part * at, part);
    }
}

// The next value of the column; 0 when a byte cannot be read.
int NextValue(Column* column, uint32_t* value) {
    uint32_t v = 0;
    for (uint32_t plane = 0; plane < 4; ++plane) {
        const uint8_t* byte = CursorBytes(&column->planes[plane], 1);
        if (!byte)
            return 0;
        v |= uint32_t(*byte) << (8 * plane);
        CursorSkip(&column->planes[plane], 1);
    }
    *value = v;
    return 1;
}

struct Columns {
    Column copyLengths, literalLengths, seeks;
};

void OpenColumns(Columns* columns, const PatchCursor* body, uint32_t steps) {
    OpenColumn(&columns->copyLengths, body, steps, 0);
    OpenColumn(&columns->literalLengths, body, steps, 1);
    OpenColumn(&columns->seeks, body, steps, 2);
}

int NextStep(Columns* columns, uint32_t* copy, uint32_t* literal, uint32_t* seek) {
    return NextValue(&columns->copyLengths, copy) && NextValue(&columns->literalLengths, literal) &&
           NextValue(&columns->seeks, seek);
}

} // namespace

int ReadDiffBodyShape(const PatchCursor* cursor, uint64_t oldSize, DiffBodyShape* shape) {
    const uint8_t* p = CursorBytes(cursor, DiffBodyHeaderSize);
    const uint64_t left = CursorLeft(cursor);
    if (!p || !IsDiffBodyKind(p[0]))
        return PatchDataError;
    if (cursor->window && PartRoom(cursor) == 0)
        return PatchDataError;
    shape->steps = ReadU32LE(p + 1);
    shape->turnedCalls = p[0] == BodyDiffCalls;
    const uint64_t controlBytes = uint64_t(shape->steps) * 12;
    if (controlBytes > left - DiffBodyHeaderSize)
        return PatchDataError;
    Columns columns;
    OpenColumns(&columns, cursor, shape->steps);
    shape->copied = shape->literalBytes = 0;
    int64_t at = 0; // where the previous copy ended in the old file
    for (uint32_t k = 0; k < shape->steps; ++k) {
        uint32_t copy, literal, seek;
        if (!NextStep(&columns, &copy, &literal, &seek))
            return PatchDataError;
        shape->copied += copy;
        shape->literalBytes += literal;
        if (oldSize == UINT64_MAX)
            continue;
        // at is checked at every step, so it stays within the old file and a
        // seek or copy of 32 bits cannot take it past 64.
        at += SeekOf(seek);
        if (at < 0 || uint64_t(at) + copy > oldSize)
            return PatchDataError;
        at += copy;
    }
    const uint64_t sections = shape->copied + shape->literalBytes;
    if (sections > left - DiffBodyHeaderSize - controlBytes)
        return PatchDataError;
    shape->differences = DiffBodyHeaderSize + controlBytes;
    shape->literals = shape->differences + shape->copied;
    shape->end = shape->literals + shape->literalBytes;
    return PatchOk;
}

int SkipDiffBody(PatchCursor* cursor) {
    DiffBodyShape shape;
    if (ReadDiffBodyShape(cursor, UINT64_MAX, &shape) != PatchOk)
        return PatchDataError;
    CursorSkip(cursor, shape.end);
    return PatchOk;
}

int RunDiffBody(PatchCursor* cursor, const OldFileAccess* old, uint8_t* buffer, uint32_t bufferSize,
                PatchWriter write, void* context) {
    DiffBodyShape shape;
    if (ReadDiffBodyShape(cursor, old->size, &shape) != PatchOk ||
        (shape.turnedCalls && bufferSize < CallSize))
        return PatchDataError;
    const uint32_t part = PartRoom(cursor);
    Columns columns;
    OpenColumns(&columns, cursor, shape.steps);
    PatchWindow differenceWindow, literalWindow;
    PatchCursor difference =
        SideCursor(cursor, shape.differences, &differenceWindow, part * ColumnParts, 2 * part);
    PatchCursor literal =
        SideCursor(cursor, shape.literals, &literalWindow, part * (ColumnParts + 2), 2 * part);
    CursorSkip(cursor, shape.end);
    uint32_t fill = 0;
    uint32_t written = 0; // the position of buffer[0] in the new file, modulo 2^32
    int64_t at = 0;
    for (uint32_t k = 0; k < shape.steps; ++k) {
        uint32_t copy, literalLength, seek;
        if (!NextStep(&columns, &copy, &literalLength, &seek))
            return PatchDataError;
        at += SeekOf(seek);
        while (copy > 0) {
            const uint32_t room = bufferSize - fill;
            uint32_t piece;
            const uint8_t* added = CursorSpan(&difference, copy < room ? copy : room, &piece);
            uint8_t* to = buffer + fill;
            if (!added)
                return PatchDataError;
            if (!old->read(old->context, static_cast<uint32_t>(at), to, piece))
                return PatchWriteFailed;
            AddDifferences(to, added, piece);
            CursorSkip(&difference, piece);
            at += piece;
            copy -= piece;
            fill += piece;
            if (fill == bufferSize) {
                written += fill;
                if (!Flush(buffer, &fill, fill, write, context))
                    return PatchWriteFailed;
            }
        }
        const uint32_t runEnd = written + fill + literalLength;
        uint32_t settled = fill; // the buffer's bytes before it are final
        while (literalLength > 0) {
            const uint32_t room = bufferSize - fill;
            uint32_t piece;
            const uint8_t* bytes =
                CursorSpan(&literal, literalLength < room ? literalLength : room, &piece);
            if (!bytes)
                return PatchDataError;
            memcpy(buffer + fill, bytes, piece);
            CursorSkip(&literal, piece);
            literalLength -= piece;
            fill += piece;
            settled = shape.turnedCalls
                          ? settled + TurnCallTargets(buffer + settled, fill - settled,
                                                      written + settled, runEnd, 0)
                          : fill;
            if (fill == bufferSize) {
                written += settled;
                if (!Flush(buffer, &fill, settled, write, context))
                    return PatchWriteFailed;
                settled = 0;
            }
        }
    }
    return Flush(buffer, &fill, fill, write, context) ? PatchOk : PatchWriteFailed;
}
