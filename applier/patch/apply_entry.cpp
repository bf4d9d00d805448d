#include "patch/apply_entry.h"

#include "app/state.h"
#include "format/crc32.h"
#include "patch/backup_folder.h"
#include "patch/durable_copy.h"
#include "patch/entry_folders.h"
#include "patch/entry_result.h"
#include "patch/file_crc.h"
#include "patch/folder_tree.h"
#include "patch/patch_body.h"
#include "patch/run_checkpoint.h"
#include "resource.h"
#include "text/text.h"

unsigned int ResultSummary;

static void SetEntryTimes(HANDLE file, const PatchEntryHeader* entry) {
    FILETIME creation, lastWrite;
    creation.dwLowDateTime = static_cast<DWORD>(entry->creationTime);
    creation.dwHighDateTime = static_cast<DWORD>(entry->creationTime >> 32);
    lastWrite.dwLowDateTime = static_cast<DWORD>(entry->lastWriteTime);
    lastWrite.dwHighDateTime = static_cast<DWORD>(entry->lastWriteTime >> 32);
    SetFileTime(file, &creation, NULL, &lastWrite);
}

// A copy op of a large file with a small change can name hundreds of MiB at
// once; one write of that size straight from a mapped view is several times
// slower than the same bytes in pieces of a mebibyte.
static const DWORD MaxWritePiece = 1 << 20;

static int WriteToFile(void* context, const uint8_t* bytes, uint32_t size) {
    HANDLE file = *static_cast<HANDLE*>(context);
    if (file == INVALID_HANDLE_VALUE)
        return 0;
    while (size > 0) {
        DWORD piece = size < MaxWritePiece ? size : MaxWritePiece;
        DWORD written = 0;
        if (!WriteFile(file, bytes, piece, &written, NULL) || written != piece)
            return 0;
        bytes += piece;
        size -= piece;
    }
    return 1;
}

// A new temporary file in the destination folder; the platform makes it empty
// to reserve the name. 0 when none can be made.
static int ReserveTempFile(char* temp) {
    temp[0] = 0;
    return GetTempFileNameA(RunDestination, "PCH", 0, temp) != 0;
}

// Closes a rebuilt temporary file: its times from the entry and its bytes on
// disk before it may replace anything, so a crash never leaves a torn file.
static void FinishTempFile(HANDLE temp, const PatchEntryHeader* entry) {
    SetEntryTimes(temp, entry);
    FlushFileBuffers(temp);
    CloseHandle(temp);
}

// The staged copy of the installed file. A hard link costs nothing, and once
// the replace has given the name to the new file it keeps the old content;
// where the volume has no links (FAT, some network shares) a real copy, on
// the disk before the replace can take the only other copy away. A
// staged copy that is there already is kept: it holds an older version (an
// earlier entry of the same file, or a run that was interrupted), which is
// the one a rollback must bring back. *made tells whether this call made one.
static int StageInstalledFile(const char* target, const char* staged, int* made) {
    *made = 0;
    if (GetFileAttributesA(staged) != INVALID_FILE_ATTRIBUTES)
        return 1;
    *made = (!CopyFallbacksForced() && CreateHardLinkA(staged, target, NULL)) ||
            CopyFileDurably(target, staged, RunDestination, 0);
    return *made;
}

// Stages the installed file, then puts the verified temporary file in its
// place with one rename, so the installed file is never missing and never
// half written. Without a staged copy nothing is replaced: a rollback could
// not bring it back.
static int StageAndReplace(const char* temp, const char* target, const char* staged,
                           const PatchEntryHeader* entry, const char* stagingFolder, int success) {
    if (staged[0]) {
        MakeEntryFolders(entry->relativePath, stagingFolder);
        int made = 0;
        if (StageInstalledFile(target, staged, &made)) {
            PassCheckpoint(CheckpointStaged, entry->relativePath);
            SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
            if (MoveFileExA(temp, target, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                PassCheckpoint(CheckpointReplaced, entry->relativePath);
                return success;
            }
            // The installed file is unchanged: a copy of it made here is no
            // previous version of anything, and a rollback would only try to
            // write over a file that may well be locked.
            if (made)
                DeleteFileA(staged);
        }
    }
    DeleteFileA(temp);
    return ReplaceFailed;
}

static int AskOverwrite(HWND owner, const char* target) {
    char text[310 + 2 + MAX_PATH], caption[50];
    text[0] = caption[0] = 0;
    LoadText(IDS_ASK_OVERWRITE, text, 310);
    lstrcatA(text, "\r\n");
    lstrcatA(text, target);
    LoadText(IDS_CAPTION, caption, sizeof caption);
    return MessageBoxA(owner, text, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

// Writes the attached bytes to a new temporary file in the destination
// folder, flushed, with the entry's times. 1 with its name in temp, else 0
// (temp empty: nothing is left).
static int WriteTempFile(char* temp, const uint8_t* bytes, uint32_t size,
                         const PatchEntryHeader* entry) {
    if (!ReserveTempFile(temp))
        return 0;
    HANDLE file =
        CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    int written = file != INVALID_HANDLE_VALUE && WriteToFile(&file, bytes, size);
    if (file != INVALID_HANDLE_VALUE)
        FinishTempFile(file, entry);
    if (!written) {
        DeleteFileA(temp);
        temp[0] = 0;
    }
    return written;
}

// 1 when the file at path holds exactly size bytes with checksum crc.
static int HoldsSameBytes(const char* path, uint32_t size, uint32_t crc) {
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info) || info.nFileSizeHigh != 0 ||
        info.nFileSizeLow != size)
        return 0;
    return FileCrcOfPath(path) == crc;
}

static int ApplyAttached(PatchCursor* cursor, const PatchEntryHeader* entry, const char* target,
                         const char* staged, const char* stagingFolder, HWND owner) {
    const uint8_t* bytes;
    uint32_t size;
    if (ReadAttachedBody(cursor, &bytes, &size) != PatchOk)
        return DataError;
    if (CrcOfBytes(bytes, size) != entry->newCrc)
        return AttachedCrcError;

    char temp[MAX_PATH];
    DWORD attributes = GetFileAttributesA(target);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A new file appears whole or not at all: written under a temporary
        // name and renamed, never replacing a file that appeared meanwhile.
        if (!WriteTempFile(temp, bytes, size, entry))
            return ReplaceFailed;
        PassCheckpoint(CheckpointRebuilt, entry->relativePath);
        if (MoveFileExA(temp, target, MOVEFILE_WRITE_THROUGH)) {
            PassCheckpoint(CheckpointReplaced, entry->relativePath);
            return AttachedAdded;
        }
        DeleteFileA(temp);
        return ReplaceFailed;
    }

    // A file that already holds these very bytes (a run of this package that
    // was interrupted, or one that completed) is left alone: overwriting it
    // would only ask the user and stage the new version as an old one.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) && HoldsSameBytes(target, size, entry->newCrc))
        return AlreadyUpdated;
    if (!Silence && !AskOverwrite(owner, target))
        return AttachedSkipped;
    if (!WriteTempFile(temp, bytes, size, entry))
        return ReplaceFailed;
    PassCheckpoint(CheckpointRebuilt, entry->relativePath);
    return StageAndReplace(temp, target, staged, entry, stagingFolder, AttachedOverwritten);
}

// Brings the cursor past a body that is not applied.
static int SkipWith(PatchCursor* cursor, int result) {
    return SkipEntryBody(cursor) == PatchOk ? result : DataError;
}

static int ApplyPatched(PatchCursor* cursor, const PatchEntryHeader* entry, const char* target,
                        const char* staged, const char* stagingFolder) {
    // Cleared for good, whatever the outcome: the file must open for writing.
    SetFileAttributesA(target, FILE_ATTRIBUTE_NORMAL);
    HANDLE file = CreateFileA(target, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return SkipWith(cursor,
                        GetLastError() == ERROR_FILE_NOT_FOUND ? OriginalMissing : AccessDenied);
    uint32_t crc = FileCrcOfHandle(file);
    if (crc != entry->oldCrc) {
        CloseHandle(file);
        return SkipWith(cursor, crc == entry->newCrc ? AlreadyUpdated : OriginalCrcError);
    }

    // The body reads the old file through one view; an empty file has none.
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(file, &sizeHigh);
    HANDLE mapping = NULL;
    const uint8_t* old = NULL;
    if (size > 0 && sizeHigh == 0) {
        mapping = CreateFileMappingA(file, NULL, PAGE_READONLY, 0, 0, NULL);
        if (mapping)
            old = static_cast<const uint8_t*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, size));
    }
    if ((size > 0 || sizeHigh > 0) && !old) {
        if (mapping)
            CloseHandle(mapping);
        CloseHandle(file);
        return SkipWith(cursor, AccessDenied);
    }

    char temp[MAX_PATH];
    HANDLE out = INVALID_HANDLE_VALUE;
    if (ReserveTempFile(temp))
        out = CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    int ops = RunPatchBody(cursor, old, size, WriteToFile, &out);
    if (old)
        UnmapViewOfFile(old);
    if (mapping)
        CloseHandle(mapping);
    CloseHandle(file);
    if (out != INVALID_HANDLE_VALUE)
        FinishTempFile(out, entry);

    // A rebuilt file that cannot be written (a full disk, a folder that
    // refuses new files) is a failure to replace, not bad data: the
    // installed file is untouched either way.
    int result = FileUpdated;
    if (ops == PatchDataError)
        result = DataError;
    else if (ops == PatchWriteFailed || out == INVALID_HANDLE_VALUE)
        result = ReplaceFailed;
    else if (FileCrcOfPath(temp) != entry->newCrc)
        result = UpdatedCrcError;
    if (result != FileUpdated) {
        if (temp[0])
            DeleteFileA(temp);
        return result;
    }
    PassCheckpoint(CheckpointRebuilt, entry->relativePath);
    return StageAndReplace(temp, target, staged, entry, stagingFolder, FileUpdated);
}

static int ApplyEntry(PatchCursor* cursor, const char* stagingFolder, HWND owner) {
    PatchEntryHeader entry;
    if (ReadEntryHeader(cursor, &entry) != PatchOk)
        return DataError;
    if (RunStatusWindow)
        SetWindowTextA(RunStatusWindow, entry.relativePath);
    // Refused before anything is made on disk: a path that would leave the
    // destination folder, or one too long for the buffers of the run.
    char target[MAX_PATH], staged[MAX_PATH];
    if (!IsContainedRelativePath(entry.relativePath) ||
        !JoinPath(target, RunDestination, entry.relativePath))
        return DataError;
    // No staged copy can be made when it would not fit; such a file is then
    // not replaced (ReplaceFailed) rather than replaced without a way back.
    if (!stagingFolder || !stagingFolder[0] || IsStagingMarkerPath(entry.relativePath) ||
        !JoinPath(staged, stagingFolder, entry.relativePath))
        staged[0] = 0;
    MakeEntryFolders(entry.relativePath, RunDestination);
    if (PeekBodyKind(cursor) == BodyAttached)
        return ApplyAttached(cursor, &entry, target, staged, stagingFolder, owner);
    return ApplyPatched(cursor, &entry, target, staged, stagingFolder);
}

int ApplyPatchEntry(PatchCursor* cursor, const char* stagingFolder, HWND owner) {
    int result = ApplyEntry(cursor, stagingFolder, owner);
    ResultSummary |= static_cast<unsigned int>(result);
    return result;
}
