#include "patch/staging_folder.h"

#include "patch/entry_folders.h"
#include "patch/backup_folder.h"
#include "patch/folder_tree.h"
#include "patch/run_checkpoint.h"
#include "patch/staged_files.h"

#include <shlwapi.h>

static const char MarkerTitle[] = "Tarvelion staging folder\r\n";
static const char MarkerPatchLine[] = "patch data 00000000\r\n";
// The state word sits at a fixed offset, so that completing a run is one
// write of four bytes.
enum { StateOffset = sizeof MarkerTitle - 1 + sizeof MarkerPatchLine - 1, StateLength = 4 };

static int MarkerPath(char* out, const char* folder) {
    return JoinPath(out, folder, STAGING_MARKER_NAME);
}

static int WriteAll(HANDLE file, const char* bytes, int length) {
    DWORD written = 0;
    return WriteFile(file, bytes, static_cast<DWORD>(length), &written, NULL) &&
           written == static_cast<DWORD>(length);
}

static int WriteMarker(HANDLE marker, uint32_t patchCrc, const char* backupFolder) {
    char head[64];
    wsprintfA(head, "%spatch data %08X\r\nopen\r\nbackup ", MarkerTitle, patchCrc);
    int ok = WriteAll(marker, head, lstrlenA(head)) &&
             WriteAll(marker, backupFolder, lstrlenA(backupFolder)) && WriteAll(marker, "\r\n", 2);
    return ok && FlushFileBuffers(marker);
}

int OpenStagingFolder(StagingFolder* staging, const char* destination, uint32_t patchCrc,
                      const char* backupFolder) {
    staging->marker = INVALID_HANDLE_VALUE;
    staging->committed = 0;
    char* path = staging->path;
    path[0] = 0;
    // The platform makes the name unique by creating a file of it; the
    // folder then takes that name over.
    if (!GetTempFileNameA(destination, STAGING_FOLDER_PREFIX, 0, path))
        return 0;
    DeleteFileA(path);
    char marker[MAX_PATH];
    if (!CreateDirectoryA(path, NULL) || !MarkerPath(marker, path)) {
        path[0] = 0;
        return 0;
    }
    staging->marker = CreateFileA(marker, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, NULL,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, NULL);
    if (staging->marker == INVALID_HANDLE_VALUE ||
        !WriteMarker(staging->marker, patchCrc, backupFolder)) {
        // A folder that cannot take even its marker cannot take old versions.
        if (staging->marker != INVALID_HANDLE_VALUE)
            CloseHandle(staging->marker);
        staging->marker = INVALID_HANDLE_VALUE;
        DeleteFileA(marker);
        RemoveDirectoryA(path);
        path[0] = 0;
        return 0;
    }
    return 1;
}

void CommitStagingFolder(StagingFolder* staging) {
    staging->committed = 1;
    if (staging->marker == INVALID_HANDLE_VALUE)
        return;
    if (SetFilePointer(staging->marker, StateOffset, NULL, FILE_BEGIN) == StateOffset &&
        WriteAll(staging->marker, "done", StateLength))
        FlushFileBuffers(staging->marker);
}

static int AnyFileLeft(const char* folder);

// Removes a staging folder that holds no file but its marker: its folders
// first, the marker next, the folder last, so that a kill at any moment
// leaves either a marked folder or an empty one, both of which the next run
// recognises and removes.
static int RemoveStagingFolder(const char* folder) {
    char marker[MAX_PATH];
    if (!MarkerPath(marker, folder))
        return 0;
    RemoveEmptySubfolders(folder);
    DeleteFileA(marker);
    return RemoveDirectoryA(folder) ? 1 : 0;
}

int CloseStagingFolder(StagingFolder* staging) {
    if (staging->path[0] == 0)
        return 1;
    if (staging->marker != INVALID_HANDLE_VALUE)
        CloseHandle(staging->marker);
    staging->marker = INVALID_HANDLE_VALUE;
    if (AnyFileLeft(staging->path))
        return 0;
    return RemoveStagingFolder(staging->path);
}

static void NoteFile(void* context, const char* relativePath, const char*) {
    if (!IsStagingMarkerPath(relativePath))
        *static_cast<int*>(context) = 1;
}

static int AnyFileLeft(const char* folder) {
    int any = 0;
    if (!WalkTreeFiles(folder, NoteFile, &any))
        return 1;
    return any;
}

// What an interrupted run's marker says.
struct InterruptedRun {
    char folder[MAX_PATH];
    int completed;
    char backupFolder[MAX_PATH]; // "" when it kept no backup
};

enum MarkerKind { MarkerGoing = -1, MarkerNone = 0, MarkerInterrupted = 1, MarkerTorn = 2 };

// Reads the marker of a folder that looks like a staging folder: MarkerGoing
// when its run still holds it open, MarkerTorn when a run was killed while
// writing it, MarkerNone when the folder is not a staging folder of ours.
static int ReadMarker(InterruptedRun* run, const char* destination) {
    char path[MAX_PATH];
    if (!MarkerPath(path, run->folder))
        return 0;
    HANDLE marker =
        CreateFileA(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (marker == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION ? MarkerGoing : MarkerNone;
    char text[2 * MAX_PATH];
    DWORD got = 0;
    if (!ReadFile(marker, text, sizeof text - 1, &got, NULL))
        got = 0;
    CloseHandle(marker);
    text[got] = 0;
    int titleLength = sizeof MarkerTitle - 1;
    int compared = static_cast<int>(got) < titleLength ? static_cast<int>(got) : titleLength;
    if (CompareStringA(LOCALE_INVARIANT, 0, text, compared, MarkerTitle, compared) != CSTR_EQUAL)
        return MarkerNone;
    if (static_cast<int>(got) < StateOffset + StateLength)
        return MarkerTorn;
    run->completed = CompareStringA(LOCALE_INVARIANT, 0, text + StateOffset, StateLength, "done",
                                    StateLength) == CSTR_EQUAL;
    // The backup folder a completed run named, taken only when it lies below
    // this destination: the marker is a file like any other in the folder.
    run->backupFolder[0] = 0;
    const char* backup = StrStrA(text + StateOffset, "\r\nbackup ");
    if (backup) {
        backup += 9;
        const char* end = StrStrA(backup, "\r\n");
        int length = end ? static_cast<int>(end - backup) : 0;
        int destinationLength = lstrlenA(destination);
        if (length > destinationLength + 1 && length < MAX_PATH &&
            CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, backup, destinationLength,
                           destination, destinationLength) == CSTR_EQUAL &&
            backup[destinationLength] == '\\') {
            CopyMemory(run->backupFolder, backup, length);
            run->backupFolder[length] = 0;
        }
    }
    return MarkerInterrupted;
}

struct FoldWalk {
    const char* into;
};

static void FoldOneFile(void* context, const char* relativePath, const char* staged) {
    FoldWalk* walk = static_cast<FoldWalk*>(context);
    if (IsStagingMarkerPath(relativePath))
        return;
    char target[MAX_PATH];
    if (!JoinPath(target, walk->into, relativePath))
        return;
    MakeEntryFolders(relativePath, walk->into);
    // Without replacing: a staged copy already there came from an earlier
    // run still, and is the older version.
    MoveFileExA(staged, target, MOVEFILE_WRITE_THROUGH);
}

static void FinishInterruptedRun(InterruptedRun* run, StagingFolder* staging) {
    if (run->completed) {
        if (run->backupFolder[0])
            BackUpStagedFiles(run->folder, run->backupFolder);
        else
            DropStagedFiles(run->folder);
    } else if (staging->path[0]) {
        FoldWalk walk = {staging->path};
        WalkTreeFiles(run->folder, FoldOneFile, &walk);
    }
    if (AnyFileLeft(run->folder))
        return; // the marker stays: a later run tries again
    RemoveStagingFolder(run->folder);
}

void TakeOverInterruptedRuns(StagingFolder* staging, const char* destination) {
    char pattern[MAX_PATH];
    if (!JoinPath(pattern, destination, "*.tmp"))
        return;
    int interrupted = 0, going = 0;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
                !IsStagingFolderName(found.cFileName))
                continue;
            InterruptedRun run;
            if (!JoinPath(run.folder, destination, found.cFileName) ||
                lstrcmpiA(run.folder, staging->path) == 0)
                continue;
            int kind = ReadMarker(&run, destination);
            if (kind == MarkerGoing) {
                going = 1;
            } else if (kind == MarkerInterrupted) {
                interrupted = 1;
                FinishInterruptedRun(&run, staging);
            } else if (kind == MarkerTorn && !AnyFileLeft(run.folder)) {
                // Killed while its marker was written, before any entry.
                RemoveStagingFolder(run.folder);
            } else if (kind == MarkerNone && !AnyFileLeft(run.folder)) {
                // Killed before its marker was made, or after it was
                // deleted at the end: folders without a single file. A
                // folder with anything in it is not ours.
                RemoveEmptyFolders(run.folder);
            }
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    // While another run is going in this folder, the temporary files may be
    // its own.
    if (going)
        return;
    search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        char path[MAX_PATH];
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            !JoinPath(path, destination, found.cFileName))
            continue;
        // The rebuilt and copied files of an interrupted run; and the empty
        // file by which any run reserves a name, left by a kill before the
        // name was taken over (empty, so nothing of anyone's is lost).
        int empty = found.nFileSizeHigh == 0 && found.nFileSizeLow == 0;
        if ((IsTemporaryName(found.cFileName, REBUILT_FILE_PREFIX) && (interrupted || empty)) ||
            (IsStagingFolderName(found.cFileName) && empty)) {
            SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path);
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}
