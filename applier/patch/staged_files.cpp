#include "patch/staged_files.h"

#include "patch/backup_folder.h"
#include "patch/entry_folders.h"
#include "patch/folder_tree.h"
#include "patch/run_checkpoint.h"
#include "patch/run_target.h"
#include "patch/update_log.h"

int PutFileInPlace(const char* source, const char* target, const char* tempFolder) {
    // A read-only file cannot be replaced; its attributes were cleared when
    // it was patched, but one put there since may have them again.
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExA(source, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // A staged hard link of a file that was never replaced names the
        // very file at target; where the file system then keeps both names
        // (a rename onto another name of itself changes nothing there), the
        // staged one must go, or it would look like a version not put back.
        if (GetFileAttributesA(source) != INVALID_FILE_ATTRIBUTES)
            DeleteFileA(source);
        return 1;
    }
    char temp[MAX_PATH];
    if (!GetTempFileNameA(tempFolder, REBUILT_FILE_PREFIX, 0, temp))
        return 0;
    if (CopyFileA(source, temp, FALSE) &&
        MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(source);
        return 1;
    }
    DeleteFileA(temp);
    return 0;
}

struct StagedWalk {
    const char* into; // the destination or the backup folder
    int checkpoint;   // CheckpointRestoring or CheckpointBackingUp
    int makeFolders;  // 1 for the backup folder: its folders may not exist yet
    int allDone;
};

static void MoveOneStagedFile(void* context, const char* relativePath, const char* staged) {
    StagedWalk* walk = static_cast<StagedWalk*>(context);
    if (IsStagingMarkerPath(relativePath))
        return;
    PassCheckpoint(walk->checkpoint, relativePath);
    char target[MAX_PATH];
    if (!JoinPath(target, walk->into, relativePath)) {
        walk->allDone = 0;
        return;
    }
    if (walk->makeFolders)
        MakeEntryFolders(relativePath, walk->into);
    // A temporary copy, where one is needed, is made in the destination
    // folder: on the same volume, and where a later run cleans up after a kill.
    if (!PutFileInPlace(staged, target, RunDestination))
        walk->allDone = 0;
}

int RestoreStagedFiles(const char* staging, const char* destination) {
    StagedWalk walk = {destination, CheckpointRestoring, 0, 1};
    int whole = WalkTreeFiles(staging, MoveOneStagedFile, &walk);
    return whole && walk.allDone;
}

int BackUpStagedFiles(const char* staging, const char* backupFolder) {
    StagedWalk walk = {backupFolder, CheckpointBackingUp, 1, 1};
    int whole = WalkTreeFiles(staging, MoveOneStagedFile, &walk);
    return whole && walk.allDone;
}

static void DropOneStagedFile(void*, const char* relativePath, const char* staged) {
    if (IsStagingMarkerPath(relativePath))
        return;
    SetFileAttributesA(staged, FILE_ATTRIBUTE_NORMAL);
    DeleteFileA(staged);
}

void DropStagedFiles(const char* staging) {
    WalkTreeFiles(staging, DropOneStagedFile, NULL);
}

struct LeftWalk {
    UINT textNumber;
    HANDLE log;
    int count;
};

static void LogOneFileLeft(void* context, const char* relativePath, const char*) {
    LeftWalk* walk = static_cast<LeftWalk*>(context);
    if (IsStagingMarkerPath(relativePath))
        return;
    WriteLogText(relativePath, walk->textNumber, walk->log);
    ++walk->count;
}

int LogStagedFilesLeft(const char* staging, UINT textNumber, HANDLE log) {
    LeftWalk walk = {textNumber, log, 0};
    WalkTreeFiles(staging, LogOneFileLeft, &walk);
    return walk.count;
}
