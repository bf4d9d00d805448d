// Unpacking a package stream from the program's own file into the workspace.
#pragma once
#include <stddef.h>

#include <windows.h>

// Unpacks stream 1 or 2 of the program's own file, read through the handle
// that start-up opened (package/package_handle.h), into the current directory
// (the workspace); 1 for success, 0 for a missing, damaged or cut-off stream
// (then nothing is written). The package is read, and the stream decompressed,
// a piece at a time, so that a package of any size is unpacked in the same
// memory. Entries whose names are not plain file names are not written; a
// broken entry ends the walk (the entries before it are written, it and the
// rest not). The patch data file's bytes are sealed as they are written
// (package/patch_data_seal.h).
int ExtractStream(int streamIndex);
// The same for the package file open as file; the handle stays open.
int ExtractStreamFromHandle(HANDLE file, int streamIndex);
// The same for the package file at path: tests pass packages they made.
int ExtractStreamFromFile(const char* path, int streamIndex);
