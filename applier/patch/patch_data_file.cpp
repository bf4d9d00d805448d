#include "patch/patch_data_file.h"

#include "core/state.h"
#include "format/patch_data.h"
#include "patch/folder_tree.h"

// Reads of the patch data a window at a time; the scratch serves the side
// windows of a difference body's columns and sections; a rebuilt body's
// bytes are gathered and written a rebuild room at a time. All of it is
// taken once, before the first entry, so that a run that could not have it
// changes nothing.
static const uint32_t WindowRoom = 64u << 10;
static const uint32_t ScratchRoom = 256u << 10;
static const uint32_t RebuildRoom = 256u << 10;

// The data shown in place through views of at most this size (a multiple
// of the 64 KiB allocation granularity), never mapped whole.
static const uint32_t ViewBytes = 16u << 20;

static int ReadAtOffset(void* context, uint64_t offset, uint8_t* to, uint32_t size) {
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    return ReadFile(static_cast<PatchDataFile*>(context)->file, to, size, &read, &at) &&
           read == size;
}

// A difference body's differences are as long as the file they make; shown
// in place they are not copied once more on their way to the rebuilt file.
static const uint8_t* ShowAtOffset(void* context, uint64_t offset, uint32_t want, uint32_t* got) {
    PatchDataFile* data = static_cast<PatchDataFile*>(context);
    if (!data->mapping || offset >= data->window.size)
        return NULL;
    if (!data->view || offset < data->viewStart || offset - data->viewStart >= data->viewLength) {
        if (data->view)
            UnmapViewOfFile(data->view);
        data->viewStart = offset & ~static_cast<uint64_t>(ViewBytes - 1);
        const uint64_t left = data->window.size - data->viewStart;
        data->viewLength = left < ViewBytes ? static_cast<uint32_t>(left) : ViewBytes;
        data->view = static_cast<const uint8_t*>(
            MapViewOfFile(data->mapping, FILE_MAP_READ, static_cast<DWORD>(data->viewStart >> 32),
                          static_cast<DWORD>(data->viewStart), data->viewLength));
        if (!data->view)
            return NULL;
    }
    const uint32_t left = data->viewLength - static_cast<uint32_t>(offset - data->viewStart);
    *got = want < left ? want : left;
    return data->view + (offset - data->viewStart);
}

int MemoryRefused(void) {
    char value[4];
    DWORD length = GetEnvironmentVariableA("TARVELION_TEST_NO_MEMORY", value, sizeof value);
    return length == 1 && value[0] == '1';
}

int OpenPatchDataFile(const char* name, PatchDataFile* data) {
    char path[MAX_PATH];
    ZeroMemory(data, sizeof *data);
    data->file = INVALID_HANDLE_VALUE;
    if (!JoinPath(path, WorkspacePath, name))
        return PatchDataUnreadable;
    data->file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, NULL);
    if (data->file == INVALID_HANDLE_VALUE)
        return PatchDataUnreadable;
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(data->file, &sizeHigh);
    // An empty file holds no count; one of 4 GiB or more is no patch data.
    if (size == 0 || size == INVALID_FILE_SIZE || sizeHigh != 0)
        return PatchDataUnreadable;
    if (!MemoryRefused())
        data->memory = static_cast<uint8_t*>(
            VirtualAlloc(NULL, WindowRoom + ScratchRoom + RebuildRoom, MEM_COMMIT, PAGE_READWRITE));
    if (!data->memory)
        return PatchDataNoMemory;
    PatchWindow window = {ReadAtOffset,
                          data,
                          size,
                          data->memory,
                          WindowRoom,
                          data->memory + WindowRoom,
                          ScratchRoom,
                          data->memory + WindowRoom + ScratchRoom,
                          RebuildRoom,
                          0,
                          0,
                          ShowAtOffset};
    data->window = window;
    // Without a mapping every stream is read into the window's buffers.
    data->mapping = CreateFileMappingA(data->file, NULL, PAGE_READONLY, 0, 0, NULL);
    return PatchDataOpened;
}

void ClosePatchDataFile(PatchDataFile* data) {
    if (data->view)
        UnmapViewOfFile(data->view);
    if (data->mapping)
        CloseHandle(data->mapping);
    data->view = NULL;
    data->mapping = NULL;
    if (data->memory)
        VirtualFree(data->memory, 0, MEM_RELEASE);
    if (data->file != INVALID_HANDLE_VALUE)
        CloseHandle(data->file);
    data->memory = NULL;
    data->file = INVALID_HANDLE_VALUE;
}

int CrcOfPatchDataFile(PatchDataFile* data, uint32_t* crc) {
    PatchCursor all = WindowCursor(&data->window);
    return CrcOfPatchBytes(&all, data->window.size, crc);
}
