#include "patch/file_crc.h"

#include "format/crc32.h"

// The file is walked in views of at most this size (a multiple of the 64 KiB
// allocation granularity): a 32-bit process seldom has one free range for a
// large file, and a file of 4 GiB or more is checksummed whole.
static const DWORD CrcViewBytes = 16u << 20;
// Where no free range of a view's size is left, the walk goes on in views of
// half the size, down to the granularity, before it gives up: a checksum
// that fails skips the file, and the rest of the run would go on without it.
static const DWORD SmallestCrcView = 64u << 10;

uint32_t FileCrcOfHandle(HANDLE file) {
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size) || size.QuadPart <= 0)
        return 0;
    // A mapping never moves the handle's file position.
    HANDLE mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    if (!mapping)
        return 0;
    uint32_t c = 0xFFFFFFFFu;
    ULONGLONG done = 0, total = static_cast<ULONGLONG>(size.QuadPart);
    DWORD viewBytes = CrcViewBytes;
    int complete = 1;
    while (done < total) {
        // Every view but the last is a multiple of the granularity, so that
        // done always is one too.
        DWORD length = total - done < viewBytes ? static_cast<DWORD>(total - done) : viewBytes;
        const uint8_t* view = static_cast<const uint8_t*>(
            MapViewOfFile(mapping, FILE_MAP_READ, static_cast<DWORD>(done >> 32),
                          static_cast<DWORD>(done), length));
        if (!view && viewBytes > SmallestCrcView) {
            viewBytes /= 2;
            continue;
        }
        if (!view) {
            // Never read through a missing view; 0 as for a file that cannot be opened.
            complete = 0;
            break;
        }
        c = CrcUpdate(c, view, length);
        UnmapViewOfFile(view);
        done += length;
    }
    CloseHandle(mapping);
    return complete ? ~c : 0;
}

uint32_t FileCrcOfPath(const char* path) {
    HANDLE file =
        CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    uint32_t crc = FileCrcOfHandle(file);
    CloseHandle(file);
    return crc;
}
