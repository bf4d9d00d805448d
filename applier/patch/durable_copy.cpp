#include "patch/durable_copy.h"

#include "format/run_names.h"

// Flushes the file at path, then gives it the attributes. FlushFileBuffers
// needs a handle with write access, which a read-only file refuses, so the
// attributes come last.
static int FlushFileAtPath(const char* path, DWORD attributes) {
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    HANDLE file =
        CreateFileA(path, GENERIC_WRITE, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    int flushed = file != INVALID_HANDLE_VALUE && FlushToDisk(file);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return flushed && SetFileAttributesA(path, attributes);
}

int CopyFileDurably(const char* source, const char* target, const char* tempFolder, int replace) {
    char temp[MAX_PATH];
    if (!GetTempFileNameA(tempFolder, REBUILT_FILE_PREFIX, 0, temp))
        return 0;
    DWORD how = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    // The copy goes over the name the platform reserved, which need not
    // take the source's attributes: they are set from the source.
    DWORD attributes = GetFileAttributesA(source);
    if (attributes != INVALID_FILE_ATTRIBUTES && CopyFileA(source, temp, FALSE) &&
        FlushFileAtPath(temp, attributes) && MoveFileExA(temp, target, how))
        return 1;
    SetFileAttributesA(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(temp);
    return 0;
}

int CopyFallbacksForced(void) {
    static int forced = -1;
    if (forced < 0) {
        char value[4];
        DWORD length =
            GetEnvironmentVariableA("TARVELION_TEST_COPY_FALLBACKS", value, sizeof value);
        forced = length == 1 && value[0] == '1';
    }
    return forced;
}

int FlushToDisk(HANDLE file) {
    char value[4];
    DWORD length = GetEnvironmentVariableA("TARVELION_TEST_FLUSH_FAILS", value, sizeof value);
    if (length == 1 && value[0] == '1')
        return 0;
    return FlushFileBuffers(file) != 0;
}
