#include "package/package_handle.h"

static HANDLE OpenedPackage = INVALID_HANDLE_VALUE;

int OpenPackageFile(void) {
    if (OpenedPackage != INVALID_HANDLE_VALUE)
        return 1;
    char program[MAX_PATH];
    DWORD length = GetModuleFileNameA(NULL, program, MAX_PATH);
    // A full room means the name was cut off: it would open another file.
    if (length == 0 || length >= MAX_PATH)
        return 0;
    // No FILE_SHARE_WRITE and no FILE_SHARE_DELETE: a writer, a deletion and
    // a rename of the file are refused until the process ends and the
    // system closes the handle. A file that someone already has open for
    // writing cannot be opened so, and is then not read at all.
    OpenedPackage = CreateFileA(program, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, NULL);
    return OpenedPackage != INVALID_HANDLE_VALUE;
}

HANDLE PackageFile(void) {
    return OpenedPackage;
}
