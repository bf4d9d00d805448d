#include "package/extract_stream.h"

#include "format/crc32.h"
#include "format/file_names.h"
#include "format/package_stream.h"
#include "package/package_handle.h"
#include "package/patch_data_seal.h"

#include <windows.h>

// The package is read, and the archive written, through these two halves:
// the extractor's memory is the same for a package of kilobytes and one of
// gigabytes.
enum { ExtractBufferBytes = 2 * 256 * 1024 };

// Every entry is written to a file of a fresh temporary name in the
// workspace, and given its own name only once the whole stream has passed
// bzip2's checksums: a stream that fails leaves nothing behind.
static const char ExtractTempPrefix[] = "TVX";

// An entry written whole under its temporary name, waiting for the verdict.
struct HeldEntry {
    char temp[MAX_PATH];
    char name[MAX_PATH];
    int written;     // 0 when its file could not be made or written
    int isPatchData; // then crc and size are the seal of its bytes
    uint32_t crc;
    uint32_t size;
};

struct Extraction {
    HeldEntry* held;
    size_t heldCount, heldRoom;
    // The entry being written; open is 0 between entries.
    HeldEntry current;
    int open;
    HANDLE file;
    uint32_t crc;
};

// 1 when a temporary file has the name of an entry taken so far or of the
// one beginning: giving that entry its name would replace a file still
// waiting for its own.
static int NameIsTaken(const Extraction* x, const char* path) {
    // GetTempFileNameA gives the folder too (".\\"); entries have bare names.
    const char* name = path;
    for (const char* at = path; *at != 0; ++at)
        if (*at == '\\')
            name = at + 1;
    if (lstrcmpiA(name, x->current.name) == 0)
        return 1;
    for (size_t i = 0; i < x->heldCount; ++i)
        if (lstrcmpiA(name, x->held[i].name) == 0)
            return 1;
    return 0;
}

static int MakeTempFile(const Extraction* x, char* temp) {
    // GetTempFileNameA makes the file, so a name it refused here is not
    // given again while that file stays; those files go once a name is found.
    char refused[4][MAX_PATH];
    int refusedCount = 0, made = 0;
    while (!made && refusedCount < 4) {
        if (GetTempFileNameA(".", ExtractTempPrefix, 0, temp) == 0)
            break;
        if (NameIsTaken(x, temp))
            lstrcpyA(refused[refusedCount++], temp);
        else
            made = 1;
    }
    for (int i = 0; i < refusedCount; ++i)
        DeleteFileA(refused[i]);
    return made;
}

static int BeginEntry(void* context, const char* name, uint32_t size) {
    Extraction* x = (Extraction*)context;
    if (!IsPlainFileName(name))
        return 0;
    HeldEntry* entry = &x->current;
    lstrcpyA(entry->name, name);
    entry->temp[0] = 0;
    entry->written = 0;
    entry->size = size;
    // The bytes the run must find there: a file of that name that later
    // holds anything else is not the package's (an entry whose write fails
    // leaves such a file too).
    entry->isPatchData = lstrcmpiA(name, PATCH_DATA_FILE_NAME) == 0;
    x->crc = 0xFFFFFFFFu;
    x->file = INVALID_HANDLE_VALUE;
    // A file that cannot be made or written is passed over: the files that
    // matter are checked by the code that reads them.
    if (MakeTempFile(x, entry->temp)) {
        x->file = CreateFileA(entry->temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
        entry->written = x->file != INVALID_HANDLE_VALUE;
        if (!entry->written)
            DeleteFileA(entry->temp);
    }
    x->open = 1;
    return 1;
}

static void EntryContent(void* context, const uint8_t* bytes, size_t count) {
    Extraction* x = (Extraction*)context;
    if (x->current.isPatchData)
        x->crc = CrcUpdate(x->crc, bytes, count);
    if (!x->current.written)
        return;
    DWORD done = 0;
    if (!WriteFile(x->file, bytes, (DWORD)count, &done, NULL) || done != count) {
        CloseHandle(x->file);
        x->file = INVALID_HANDLE_VALUE;
        DeleteFileA(x->current.temp);
        x->current.written = 0;
    }
}

static void DropCurrent(Extraction* x) {
    if (x->file != INVALID_HANDLE_VALUE) {
        CloseHandle(x->file);
        x->file = INVALID_HANDLE_VALUE;
        DeleteFileA(x->current.temp);
    }
    x->open = 0;
    x->current.name[0] = 0;
}

static void EndEntry(void* context) {
    Extraction* x = (Extraction*)context;
    if (x->file != INVALID_HANDLE_VALUE) {
        CloseHandle(x->file);
        x->file = INVALID_HANDLE_VALUE;
    }
    x->current.crc = ~x->crc;
    if (x->heldCount == x->heldRoom) {
        size_t room = x->heldRoom ? 2 * x->heldRoom : 16;
        void* grown = x->held == NULL
                          ? HeapAlloc(GetProcessHeap(), 0, room * sizeof(HeldEntry))
                          : HeapReAlloc(GetProcessHeap(), 0, x->held, room * sizeof(HeldEntry));
        if (grown == NULL) {
            // Kept nowhere, the entry cannot be given its name: it is passed over.
            if (x->current.written)
                DeleteFileA(x->current.temp);
            x->open = 0;
            x->current.name[0] = 0;
            return;
        }
        x->held = (HeldEntry*)grown;
        x->heldRoom = room;
    }
    x->held[x->heldCount++] = x->current;
    x->open = 0;
    x->current.name[0] = 0;
}

// Gives every entry its name, in the archive's order (a later entry of the
// same name replaces an earlier one, as an existing file is replaced).
static void GiveNames(Extraction* x) {
    for (size_t i = 0; i < x->heldCount; ++i) {
        HeldEntry* entry = &x->held[i];
        if (entry->isPatchData)
            SealPatchDataChecksum(entry->crc, entry->size);
        if (entry->written && !MoveFileExA(entry->temp, entry->name, MOVEFILE_REPLACE_EXISTING))
            DeleteFileA(entry->temp);
    }
}

static void RemoveHeld(Extraction* x) {
    for (size_t i = 0; i < x->heldCount; ++i)
        if (x->held[i].written)
            DeleteFileA(x->held[i].temp);
}

static int ReadPackage(void* source, uint64_t offset, uint8_t* bytes, size_t count) {
    HANDLE file = (HANDLE)source;
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)offset;
    if (!SetFilePointerEx(file, at, NULL, FILE_BEGIN))
        return 0;
    while (count > 0) {
        DWORD done = 0;
        if (!ReadFile(file, bytes, (DWORD)count, &done, NULL) || done == 0)
            return 0;
        bytes += done;
        count -= done;
    }
    return 1;
}

int ExtractStreamFromHandle(HANDLE file, int streamIndex) {
    LARGE_INTEGER fileSize;
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &fileSize))
        return 0;
    uint8_t* buffer = (uint8_t*)HeapAlloc(GetProcessHeap(), 0, ExtractBufferBytes);
    if (buffer == NULL)
        return 0;
    Extraction x;
    ZeroMemory(&x, sizeof x);
    x.file = INVALID_HANDLE_VALUE;
    AttachmentSink sink = {&x, BeginEntry, EntryContent, EndEntry};
    PackageStream stream;
    int decoded = DecodePackageStreamInPieces(ReadPackage, file, (uint64_t)fileSize.QuadPart,
                                              PackageOffset, streamIndex, (size_t)-1, buffer,
                                              ExtractBufferBytes, &sink, &stream) == StreamDecoded;
    // An entry the stream ended inside is no file.
    if (x.open)
        DropCurrent(&x);
    if (decoded)
        GiveNames(&x);
    else
        RemoveHeld(&x);
    if (x.held != NULL)
        HeapFree(GetProcessHeap(), 0, x.held);
    HeapFree(GetProcessHeap(), 0, buffer);
    return decoded;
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
