/*
 * Reads patch data through a cursor that either points into memory (pos and end) or reads by
 * offset through a bounded window (at). For the window case, Load refills the window at the
 * requested offset, filling it as far as the room and the data allow. CursorBytes, CursorSpan and
 * CursorShow build on Load, and a pointer they return stays good only until the same window is
 * read again. CursorCopy and CursorTakeString work on a copy of the cursor and store it back only
 * when they succeed. SideCursor gives a second cursor its own window in the scratch room, so it
 * keeps its place while the first cursor moves.
 */
#include "format/patch_cursor.h"

#include <string.h>

namespace {

// Brings [at, at + need) into the window; 0 when past the data or the room,
// or when the read fails. A new window starts at `at` and fills as much as
// it can, so that the bytes after it are read with it.
int Load(PatchWindow* w, uint64_t at, uint32_t need) {
    // The bytes are already there when the whole range lies inside the filled part, for example
    // start 100, filled 50, at 120, need 20.
    if (at >= w->start && at - w->start + need <= w->filled)
        return 1;
    // These checks cannot wrap around: with size 100, at 90 and need 20, size - at is 10, which is
    // less than 20, so the result is 0.
    if (need > w->room || at > w->size || w->size - at < need)
        return 0;
    const uint64_t left = w->size - at;
    // The new window reads min(left, room) bytes, for example 100 when room is 4096 and only 100
    // bytes are left.
    const uint32_t length = left < w->room ? static_cast<uint32_t>(left) : w->room;
    // Filled is cleared before the read, so a failed read leaves the window empty rather than
    // claiming old bytes at a new start.
    w->filled = 0;
    if (!w->read(w->context, at, w->buffer, length))
        return 0;
    w->start = at;
    w->filled = length;
    return 1;
}

} // namespace

PatchCursor WindowCursor(PatchWindow* window) {
    // With nothing filled, the first request always goes through Load's read.
    window->start = window->filled = 0;
    PatchCursor cursor = {nullptr, nullptr, window, 0};
    return cursor;
}

uint64_t CursorLeft(const PatchCursor* c) {
    if (!c->window)
        return static_cast<uint64_t>(c->end - c->pos);
    // An offset at or past the end gives 0 rather than a wrapped difference.
    return c->at < c->window->size ? c->window->size - c->at : 0;
}

const uint8_t* CursorBytes(const PatchCursor* c, uint32_t need) {
    if (!c->window)
        return static_cast<size_t>(c->end - c->pos) >= need ? c->pos : nullptr;
    if (!Load(c->window, c->at, need))
        return nullptr;
    return c->window->buffer + (c->at - c->window->start);
}

const uint8_t* CursorSpan(const PatchCursor* c, uint32_t want, uint32_t* got) {
    const uint64_t left = CursorLeft(c);
    uint32_t size = left < want ? static_cast<uint32_t>(left) : want;
    // Through a window a span never asks for more than the room; otherwise CursorBytes would
    // refuse it outright.
    if (c->window && size > c->window->room)
        size = c->window->room;
    const uint8_t* bytes = CursorBytes(c, size);
    *got = bytes ? size : 0;
    return bytes;
}

const uint8_t* CursorShow(const PatchCursor* c, uint32_t want, uint32_t* got) {
    if (c->window && c->window->show) {
        const uint64_t left = CursorLeft(c);
        const uint32_t size = left < want ? static_cast<uint32_t>(left) : want;
        const uint8_t* shown =
            size ? c->window->show(c->window->context, c->at, size, got) : nullptr;
        // A shown view is accepted only with 1 to size bytes; otherwise the bytes are read through
        // the buffer.
        if (shown && *got > 0 && *got <= size)
            return shown;
    }
    return CursorSpan(c, want, got);
}

void CursorSkip(PatchCursor* c, uint64_t size) {
    if (c->window)
        c->at += size;
    else
        c->pos += size;
}

int CursorCopy(PatchCursor* c, uint64_t size, PatchWriter write, void* context) {
    if (CursorLeft(c) < size)
        return -1;
    // Only the copy moves while bytes are missing, so a -1 leaves the caller's cursor where it
    // was.
    PatchCursor walk = *c;
    for (uint64_t left = size; left > 0;) {
        uint32_t got;
        // Spans are counted in 32 bits; CursorSpan cuts the request further to the window's room.
        const uint32_t want = left < UINT32_MAX ? static_cast<uint32_t>(left) : UINT32_MAX;
        const uint8_t* bytes = CursorSpan(&walk, want, &got);
        if (!bytes || got == 0)
            return -1;
        // A failed write ends the writing: the rest need not be read.
        if (!write(context, bytes, got)) {
            // The caller's cursor still moves past all size bytes, as if they had been written.
            CursorSkip(c, size);
            return 0;
        }
        CursorSkip(&walk, got);
        left -= got;
    }
    *c = walk;
    return 1;
}

PatchCursor SideCursor(const PatchCursor* c, uint64_t skip, PatchWindow* side, uint32_t scratchAt,
                       uint32_t room) {
    PatchCursor cursor = *c;
    if (!c->window) {
        cursor.pos += skip;
        return cursor;
    }
    const PatchWindow* w = c->window;
    *side = *w;
    // The side window shares the reader, context, size and show function, but reads into the
    // scratch from scratchAt and has no scratch or rebuild room of its own.
    side->buffer = w->scratch + scratchAt;
    side->room = room;
    side->scratch = side->rebuild = nullptr;
    side->scratchRoom = side->rebuildRoom = 0;
    side->start = side->filled = 0;
    cursor.window = side;
    cursor.at = c->at + skip;
    return cursor;
}

int CursorTakeString(PatchCursor* c, char* to, size_t room, size_t* length) {
    PatchCursor walk = *c;
    size_t taken = 0;
    for (;;) {
        uint32_t got;
        // Each span asks only for the room still free. Once room bytes are taken without a zero,
        // the request is 0 and gives 0, so to[taken] is written only when taken is less than room.
        const uint8_t* span = CursorSpan(&walk, uint32_t(room - taken), &got);
        if (!span || got == 0)
            return 0;
        const uint8_t* zero = static_cast<const uint8_t*>(memchr(span, 0, got));
        const size_t piece = zero ? size_t(zero - span) : got;
        memcpy(to + taken, span, piece);
        taken += piece;
        CursorSkip(&walk, piece);
        if (zero)
            break;
    }
    to[taken] = 0;
    *length = taken;
    // The zero was found but not copied; this steps past it.
    CursorSkip(&walk, 1);
    *c = walk;
    return 1;
}
