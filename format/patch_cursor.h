// Reading the patch data in place: a cursor over the bytes, the results every
// reader gives, and the writer a rebuilt body is written through. The lowest
// floor of the patch data's readers, so that each body's reader can use it
// without the others.
//
// Portable: no Windows header.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct PatchCursor {
    const uint8_t* pos; // the next byte to read
    const uint8_t* end; // one past the last byte of the mapped data
};

// Results of the reading operations.
enum PatchReadResult {
    PatchDataError = 0, // invalid op byte, or a field or range past the data or the old file
    PatchOk = 1,
    PatchWriteFailed = 2 // the ops were valid and walked, but a write failed
};

// Writes size bytes to the file being rebuilt; 1 when all were written, 0 otherwise.
typedef int (*PatchWriter)(void* context, const uint8_t* bytes, uint32_t size);
