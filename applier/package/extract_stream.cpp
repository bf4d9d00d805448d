#include "package/extract_stream.h"

#include "format/file_names.h"
#include "format/package_stream.h"
#include "package/package_handle.h"
#include "package/patch_data_seal.h"

#include <windows.h>

void WriteAttachments(const unsigned char* archive, size_t size) {
    size_t position = 0;
    ArchiveEntry entry;
    while (NextArchiveEntry(archive, size, &position, &entry) == ArchiveEntryRead) {
        if (!IsPlainFileName(entry.name))
            continue;
        // The bytes the run must find there: a file of that name that later
        // holds anything else is not the package's (an entry whose write
        // fails below leaves such a file too).
        if (lstrcmpiA(entry.name, PATCH_DATA_FILE_NAME) == 0)
            SealPatchData(entry.content, entry.size);
        // A file that cannot be made or written is passed over: the files
        // that matter are checked by the Parts that read them.
        HANDLE file = CreateFileA(entry.name, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
        if (file == INVALID_HANDLE_VALUE)
            continue;
        DWORD written = 0;
        WriteFile(file, entry.content, entry.size, &written, NULL);
        CloseHandle(file);
    }
}

static void* ZeroedHeapBytes(size_t size) {
    return HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, size);
}

int ExtractStreamFromHandle(HANDLE file, int streamIndex) {
    int result = 0;
    HANDLE mapping = NULL;
    const unsigned char* view = NULL;
    LARGE_INTEGER fileSize;
    PackageStream stream;
    stream.archive = NULL;
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    // An empty file cannot be mapped, and one of 4 GiB or more not as a whole
    // in a 32-bit process; neither holds a package the extractor can read.
    if (!GetFileSizeEx(file, &fileSize) || fileSize.QuadPart == 0 ||
        (ULONGLONG)fileSize.QuadPart > (ULONGLONG)(size_t)-1)
        goto done;
    mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
    if (mapping == NULL)
        goto done;
    view = (const unsigned char*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    if (view == NULL)
        goto done;
    // The stream is decompressed whole before any file is written, so that
    // one failing its checksums leaves nothing behind.
    if (DecodePackageStream(view, (size_t)fileSize.QuadPart, PackageOffset, streamIndex, (size_t)-1,
                            ZeroedHeapBytes, &stream) != StreamDecoded)
        goto done;
    WriteAttachments(stream.archive, stream.archiveSize);
    result = 1;
done:
    if (stream.archive != NULL)
        HeapFree(GetProcessHeap(), 0, stream.archive);
    if (view != NULL)
        UnmapViewOfFile(view);
    if (mapping != NULL)
        CloseHandle(mapping);
    return result;
}

int ExtractStreamFromFile(const char* path, int streamIndex) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    int result = ExtractStreamFromHandle(file, streamIndex);
    CloseHandle(file);
    return result;
}

int ExtractStream(int streamIndex) {
    return ExtractStreamFromHandle(PackageFile(), streamIndex);
}
