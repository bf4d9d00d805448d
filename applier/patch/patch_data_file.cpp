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
    return ShowFileBytes(&static_cast<PatchDataFile*>(context)->view, offset, want, got);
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
    OpenFileView(&data->view, data->file, size);
    return PatchDataOpened;
}

void ClosePatchDataFile(PatchDataFile* data) {
    CloseFileView(&data->view);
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
