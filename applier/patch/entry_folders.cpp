#include "patch/entry_folders.h"

#include <windows.h>

#include "core/safe_library.h"
#include "patch/folder_tree.h"

typedef BOOL(WINAPI* MakePathFunction)(PCSTR);

// imagehlp.dll is not a known DLL: taken from the system folder only, never
// from the folder the applier was started from.
static MakePathFunction MakePathExists(void) {
    static MakePathFunction make;
    if (!make) {
        HMODULE imagehlp = LoadSystemLibrary("imagehlp.dll");
        if (imagehlp)
            make = reinterpret_cast<MakePathFunction>(
                reinterpret_cast<void*>(GetProcAddress(imagehlp, "MakeSureDirectoryPathExists")));
    }
    return make;
}

void MakeEntryFolders(const char* relativePath, const char* root) {
    char path[MAX_PATH];
    MakePathFunction make = MakePathExists();
    // Every component before the last backslash is made; the file name is not.
    if (make && JoinPath(path, root, relativePath))
        make(path);
}
