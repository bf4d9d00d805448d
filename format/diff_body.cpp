#include "format/diff_body.h"

#include "format/byte_order.h"
#include "format/call_targets.h"
#include "format/processor_features.h"

#include <string.h>

#if PROCESSOR_IS_X86
#include <emmintrin.h>
#endif

namespace {

// A seek as stored: zig-zag, so that small moves either way are small numbers.
int64_t SeekOf(uint32_t stored) {
    return (stored & 1) ? -static_cast<int64_t>((stored >> 1) + 1)
                        : static_cast<int64_t>(stored >> 1);
}

// to[i] = from[i] + difference[i] modulo 256 (from may be to), four bytes
// at a time where it can: the low seven bits of each byte are added apart,
// and the top bit is the sum's own, so that no carry crosses into the next
// byte.
void AddDifferencesByWords(uint8_t* to, const uint8_t* from, const uint8_t* difference,
                           uint32_t size) {
    uint32_t i = 0;
    for (; i + 4 <= size; i += 4) {
        uint32_t a, b;
        memcpy(&a, from + i, 4);
        memcpy(&b, difference + i, 4);
        const uint32_t sum = ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
        memcpy(to + i, &sum, 4);
    }
    for (; i < size; ++i)
        to[i] = static_cast<uint8_t>(from[i] + difference[i]);
}

#if PROCESSOR_IS_X86
// Sixteen bytes at a time: every copied byte passes here, and at four a step
// the adding took as long as reading the old file and writing the new one.
__attribute__((target("sse2"))) void AddDifferencesWide(uint8_t* to, const uint8_t* from,
                                                        const uint8_t* difference, uint32_t size) {
    uint32_t i = 0;
    for (; i + 16 <= size; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(difference + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_add_epi8(a, b));
    }
    AddDifferencesByWords(to + i, from + i, difference + i, size - i);
}
#endif

void AddDifferences(uint8_t* to, const uint8_t* from, const uint8_t* difference, uint32_t size) {
#if PROCESSOR_IS_X86
    if (ProcessorHas(ProcessorSse2)) {
        AddDifferencesWide(to, from, difference, size);
        return;
    }
#endif
    AddDifferencesByWords(to, from, difference, size);
}

// The rebuild buffer's way out, with two jobs. It gathers: copied and
// literal bytes are built up in the buffer and leave in writes of its whole
// size, not a write a step. And it holds back: in a body whose calls are
// turned, a call among the last four bytes of a full buffer cannot be turned
// back until the rest of its operand is read, so its bytes must not leave
// yet. Writes the first `settled` bytes and moves the rest (at most the four
// bytes of such a call) to the buffer's start, where the next literal piece
// joins them; 0 when the write fails. With settled equal to *fill it simply
// empties the buffer.
int Flush(uint8_t* buffer, uint32_t* fill, uint32_t settled, PatchWriter write, void* context) {
    if (settled == 0)
        return 1;
    if (!write(context, buffer, settled))
        return 0;
    memmove(buffer, buffer + settled, *fill - settled);
    *fill -= settled;
    return 1;
}

// Through a window the scratch is cut in sixteen parts: a byte plane of a
// column each, and the rest for the differences and the literals. A plane
// gives a byte a step and needs little room; the differences give a byte for
// every copied one, and the larger their window, the fewer and larger the
// reads of the old file that go with them. So a plane's part is at most
// PlaneRoom, and the differences take three quarters of what the planes
// leave, the literals the last quarter.
enum { ScratchParts = 16, ColumnParts = 12 };
const uint32_t PlaneRoom = 4 << 10;

uint32_t PartRoom(const PatchCursor* body) {
    if (!body->window)
        return 0;
    const uint32_t part = body->window->scratchRoom / ScratchParts;
    return part < PlaneRoom ? part : PlaneRoom;
}

// The sections' rooms, after the planes' parts.
uint32_t SectionsRoom(const PatchCursor* body) {
    return body->window ? body->window->scratchRoom - ColumnParts * PartRoom(body) : 0;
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
    const uint32_t sections = SectionsRoom(cursor), literalRoom = sections / 4;
    PatchWindow differenceWindow, literalWindow;
    PatchCursor difference = SideCursor(cursor, shape.differences, &differenceWindow,
                                        part * ColumnParts, sections - literalRoom);
    PatchCursor literal = SideCursor(cursor, shape.literals, &literalWindow,
                                     part * ColumnParts + sections - literalRoom, literalRoom);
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
            const uint8_t* added = CursorShow(&difference, copy < room ? copy : room, &piece);
            uint8_t* to = buffer + fill;
            if (!added)
                return PatchDataError;
            // Old bytes shown in place are added from there: one copy less.
            uint32_t shown = 0;
            const uint8_t* from =
                old->view ? old->view(old->context, static_cast<uint32_t>(at), piece, &shown)
                          : nullptr;
            if (from && shown > 0 && shown < piece)
                piece = shown;
            else if (!from || shown == 0)
                from = nullptr;
            if (!from && !old->read(old->context, static_cast<uint32_t>(at), to, piece))
                return PatchWriteFailed;
            AddDifferences(to, from ? from : to, added, piece);
            CursorSkip(&difference, piece);
            at += piece;
            copy -= piece;
            fill += piece;
            if (fill == bufferSize) {
                // Copied bytes are final as they are added, and a literal run
                // ends settled (no call's operand reaches past its run): the
                // whole buffer goes.
                written += fill;
                if (!Flush(buffer, &fill, fill, write, context))
                    return PatchWriteFailed;
            }
        }
        const uint32_t runEnd = written + fill + literalLength;
        // The buffer's bytes before settled are final. Without turned calls
        // settled is fill; with them it may stay behind: a call whose operand
        // is cut by the end of the piece read so far (the buffer full, or
        // the literal window's end) is turned back with the next piece.
        uint32_t settled = fill;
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
                // Only the settled bytes go; the held-back call moves to the
                // buffer's start and is scanned again with what follows it
                // (bufferSize >= CallSize leaves room for that).
                written += settled;
                if (!Flush(buffer, &fill, settled, write, context))
                    return PatchWriteFailed;
                settled = 0;
            }
        }
    }
    // Every run ended settled: what the buffer gathered goes whole.
    return Flush(buffer, &fill, fill, write, context) ? PatchOk : PatchWriteFailed;
}
