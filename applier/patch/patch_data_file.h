// The patch data file in the workspace, read through a window of bounded
// size: the patch data is as large as the largest file it attaches, and a
// 32-bit process seldom has one free range for a file of gigabytes.
#pragma once
#include <windows.h>

#include "format/patch_cursor.h"
#include "patch/file_view.h"

struct PatchDataFile {
    HANDLE file;
    uint8_t* memory; // the window's buffer, scratch and rebuild room, as one block
    PatchWindow window;
    // The stream a window shows in place (patch_cursor.h), through views of
    // bounded size like the old file's.
    FileView view;
};

enum PatchDataOpen { PatchDataOpened, PatchDataUnreadable, PatchDataNoMemory };

// Opens the file name in the workspace without write sharing, so that the
// bytes read are the bytes checked, and takes the window's memory.
// PatchDataUnreadable when the file cannot be opened or is empty or of
// 4 GiB or more (no patch data); PatchDataNoMemory when the window cannot
// be had. data can be closed whatever the outcome.
int OpenPatchDataFile(const char* name, PatchDataFile* data);
void ClosePatchDataFile(PatchDataFile* data);
// The checksum of the whole file, read through the window; 0 when a read fails.
int CrcOfPatchDataFile(PatchDataFile* data, uint32_t* crc);

// Test hook: when the environment variable TARVELION_TEST_NO_MEMORY is "1",
// the window's memory is refused, as when the process has run out of memory
// or of address space. Read at every opening.
int MemoryRefused(void);
