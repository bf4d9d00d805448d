#include "patch/backup_folder.h"

#include <windows.h>

#include "core/settings.h"
#include "patch/folder_tree.h"
#include "format/patch_data.h"

// destination\name\ into out; 0 when it does not fit.
static int JoinFolder(char* out, const char* destination, const char* name) {
    if (!JoinPath(out, destination, name))
        return 0;
    int length = lstrlenA(out);
    if (length + 1 >= MAX_PATH) {
        out[0] = 0;
        return 0;
    }
    if (out[length - 1] != '\\') {
        out[length] = '\\';
        out[length + 1] = 0;
    }
    return 1;
}

int ResolveBackupFolder(char* out, const char* destination, const char* setting) {
    out[0] = 0;
    // A folder is often written with one trailing backslash (Old\ here); the
    // rules of patch paths would take it for an empty last name.
    char name[MAX_PATH];
    lstrcpynA(name, setting ? setting : "", MAX_PATH);
    int length = lstrlenA(name);
    if (length > 1 && (name[length - 1] == '\\' || name[length - 1] == '/') &&
        name[length - 2] != '\\' && name[length - 2] != '/')
        name[length - 1] = 0;
    // "", ".", "\", "..", "C:\App", "\\server\share" and "BAK1.tmp" would all
    // put the old versions where they undo the update, leave the program's
    // folder, or mix with a run's staging folder.
    if (IsContainedRelativePath(name) && !IsStagingFolderName(name) &&
        JoinFolder(out, destination, name))
        return 1;
    return JoinFolder(out, destination, DefaultBackupDirectory) ? 2 : 0;
}

int IsStagingMarkerPath(const char* relativePath) {
    if (*relativePath == '\\')
        ++relativePath;
    return lstrcmpiA(relativePath, STAGING_MARKER_NAME) == 0;
}
