// A file read in place through one mapped view at a time, of at most 16 MiB,
// never mapped whole: a 32-bit process seldom has one free range for a file
// of gigabytes. The old file of a rebuilt body and the patch data's
// differences are read so; where no view can be had, the caller reads
// through the file's handle instead.
#pragma once
#include <windows.h>
#include <stdint.h>

struct FileView {
    HANDLE mapping;      // null: no view can be had
    const uint8_t* view; // null, or length bytes of the file from start
    uint64_t start;
    uint32_t length;
    uint64_t size; // the file's
};

// Maps the file of size bytes (open for reading) for views; an empty file
// has no mapping, and needs none. A mapping that cannot be had leaves every
// showing null.
void OpenFileView(FileView* v, HANDLE file, uint64_t size);
// Up to want bytes of the file from offset, in place; *got tells how many.
// Null past the file's end or where no view can be had. Valid until the next
// showing or the close.
const uint8_t* ShowFileBytes(FileView* v, uint64_t offset, uint32_t want, uint32_t* got);
// The view and the mapping go: a file still mapped could not be replaced.
void CloseFileView(FileView* v);
