// Reading the patch data: a cursor over the bytes, the results every reader
// gives, and the writer a rebuilt body is written through. The lowest floor
// of the patch data's readers, so that each body's reader can use it without
// the others.
//
// The bytes are either all in memory (the builder, the fuzzers: pos and end)
// or read by offset through a window of bounded size (the applier, whose
// patch data can be as large as the largest file it attaches). Every reader
// asks the cursor for a few bytes at a time, so neither needs the data whole.
//
// Portable: no Windows header.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Copies size bytes of the patch data from offset into to; 1 when all were read.
typedef int (*PatchDataReader)(void* context, uint64_t offset, uint8_t* to, uint32_t size);

// Shows up to want bytes of the patch data from offset in place (a view of
// the file that holds it), without copying them; *got tells how many. Null
// when none can be shown. The bytes stay valid until the next call.
typedef const uint8_t* (*PatchDataShower)(void* context, uint64_t offset, uint32_t want,
                                          uint32_t* got);

// A window over patch data that is read by offset: buffer holds `filled`
// bytes of the data from `start`. The scratch room serves the side windows
// of a difference body, whose columns and sections are read at several
// places at once, and a rebuilt body gathers its bytes in the rebuild room
// (none: a buffer is taken for each body). Every buffer is the caller's,
// taken once, so that no memory can run out in the middle of a run.
struct PatchWindow {
    PatchDataReader read;
    void* context;
    uint64_t size; // the patch data's size
    uint8_t* buffer;
    uint32_t room;
    uint8_t* scratch;
    uint32_t scratchRoom;
    uint8_t* rebuild;
    uint32_t rebuildRoom;
    uint64_t start;
    uint32_t filled;
    // Optional, with the reader's context: for the one stream of a body
    // that is as long as the file it makes (a difference body's
    // differences), shown in place instead of read into the buffer.
    PatchDataShower show = nullptr;
};

struct PatchCursor {
    const uint8_t* pos;            // in memory: the next byte to read
    const uint8_t* end;            // in memory: one past the last byte of the data
    PatchWindow* window = nullptr; // when set, the data is read through it
    uint64_t at = 0;               // through a window: the next byte's offset
};

// Results of the reading operations.
enum PatchReadResult {
    PatchDataError = 0, // invalid op byte, or a field or range past the data or the old file
    PatchOk = 1,
    PatchWriteFailed = 2 // the ops were valid and walked, but a write failed
};

// Writes size bytes to the file being rebuilt; 1 when all were written, 0 otherwise.
typedef int (*PatchWriter)(void* context, const uint8_t* bytes, uint32_t size);

// A cursor at the start of the data a window reads.
PatchCursor WindowCursor(PatchWindow* window);
// The bytes left from the cursor to the end of the data.
uint64_t CursorLeft(const PatchCursor* cursor);
// `need` bytes at the cursor, side by side, without moving; null when fewer
// are left, when they do not fit the window or cannot be read. Valid until
// the cursor's window is read again.
const uint8_t* CursorBytes(const PatchCursor* cursor, uint32_t need);
// As many bytes at the cursor as are left and fit the window, at most want;
// *got tells how many (0 with null when none can be read).
const uint8_t* CursorSpan(const PatchCursor* cursor, uint32_t want, uint32_t* got);
// As CursorSpan, but shown in place where the window can show its data:
// for one stream read at a time, since each showing may end the last one.
const uint8_t* CursorShow(const PatchCursor* cursor, uint32_t want, uint32_t* got);
// Moves the cursor by size bytes, which the caller knows are left.
void CursorSkip(PatchCursor* cursor, uint64_t size);
// Hands the next size bytes to write, a window's worth at a time, and moves
// past them. 1 when all were written; 0 when a write failed; -1 when the
// bytes are not there (the cursor then stays).
int CursorCopy(PatchCursor* cursor, uint64_t size, PatchWriter write, void* context);
// A cursor `skip` bytes past this one (the caller knows they are left) that
// reads through a window of its own over room bytes of the scratch from
// scratchAt, so that it keeps its place while the first one moves. In
// memory it is only a cursor further on.
PatchCursor SideCursor(const PatchCursor* cursor, uint64_t skip, PatchWindow* side,
                       uint32_t scratchAt, uint32_t room);
// Copies the zero-terminated string at the cursor into to (room bytes, the
// zero included) and moves past its zero; *length is without it. 0 when the
// zero is not within room bytes or past the data (the cursor then stays).
int CursorTakeString(PatchCursor* cursor, char* to, size_t room, size_t* length);
