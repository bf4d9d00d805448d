/*
 * Joins paths into MAX_PATH buffers and walks folder trees with FindFirstFileA and FindNextFileA,
 * recursing into each subfolder. WalkTreeFiles carries the position below the root down the
 * recursion and gives each file's relative and full paths to the callback. RemoveEmptySubfolders
 * and RemoveEmptyFolders call each other to remove folders from the bottom up. DeleteTree empties
 * each folder before removing it.
 */
#include "patch/folder_tree.h"

#include <windows.h>

int JoinPath(char* out, const char* base, const char* more) {
    out[0] = 0;
    int baseLength = lstrlenA(base);
    while (baseLength > 0 && base[baseLength - 1] == '\\')
        --baseLength;
    while (*more == '\\')
        ++more;
    int moreLength = lstrlenA(more);
    // The 1 is the backslash, and the terminator must fit as well: a base of 249 and a more of 9
    // need 260 characters and are accepted, while a base of 250 is refused.
    if (base[0] == 0 || baseLength + 1 + moreLength >= MAX_PATH)
        return 0;
    CopyMemory(out, base, baseLength);
    out[baseLength] = '\\';
    // More's terminator is copied too, so out ends as a string.
    CopyMemory(out + baseLength + 1, more, moreLength + 1);
    return 1;
}

// A search that found nothing because the folder does not exist: nothing
// there, which is no failure.
static int NothingThere(void) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

static int IsDotName(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// relative is the walk's position below root ("" at the top).
static int WalkFilesBelow(const char* root, const char* relative, TreeFileFunction visit,
                          void* context) {
    char folder[MAX_PATH], pattern[MAX_PATH];
    if (relative[0] == 0)
        lstrcpynA(folder, root, MAX_PATH);
    else if (!JoinPath(folder, root, relative))
        return 0;
    if (!JoinPath(pattern, folder, "*.*"))
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return NothingThere();
    int whole = 1;
    do {
        char name[MAX_PATH], path[MAX_PATH];
        if (IsDotName(found.cFileName))
            continue;
        // At the top a file's relative path is its bare name; below, it is relative joined with
        // the name, so that must fit MAX_PATH.
        if (relative[0] == 0 ? lstrlenA(found.cFileName) >= MAX_PATH
                             : !JoinPath(name, relative, found.cFileName)) {
            whole = 0;
            continue;
        }
        if (relative[0] == 0)
            lstrcpyA(name, found.cFileName);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // A subfolder not walked whole marks this level incomplete, but its siblings are still
            // visited.
            if (!WalkFilesBelow(root, name, visit, context))
                whole = 0;
        } else if (!JoinPath(path, root, name)) {
            whole = 0;
        } else {
            visit(context, name, path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return whole;
}

int WalkTreeFiles(const char* root, TreeFileFunction visit, void* context) {
    return WalkFilesBelow(root, "", visit, context);
}

void RemoveEmptySubfolders(const char* folder) {
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, folder, "*.*"))
        return;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        char path[MAX_PATH];
        if (!IsDotName(found.cFileName) && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            JoinPath(path, folder, found.cFileName))
            RemoveEmptyFolders(path);
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

int RemoveEmptyFolders(const char* folder) {
    RemoveEmptySubfolders(folder);
    // RemoveDirectoryA fails on a folder that still holds anything, so a folder with a file stays,
    // and so do all its parents.
    return RemoveDirectoryA(folder) ? 1 : 0;
}

int DeleteTree(const char* folder) {
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, folder, "*.*"))
        return 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            char path[MAX_PATH];
            if (IsDotName(found.cFileName) || !JoinPath(path, folder, found.cFileName))
                continue;
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                DeleteTree(path);
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are cleared first.
                SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // Anything below that could not go leaves folder non-empty, so the result is 0.
    return RemoveDirectoryA(folder) ? 1 : 0;
}
