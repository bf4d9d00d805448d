#include "patch/apply_entry.h"

#include "core/state.h"
#include "format/crc32.h"
#include "format/entry_decision.h"
#include "patch/backup_folder.h"
#include "patch/durable_copy.h"
#include "patch/entry_folders.h"
#include "patch/entry_phase.h"
#include "patch/entry_result.h"
#include "patch/file_crc.h"
#include "patch/file_view.h"
#include "patch/folder_tree.h"
#include "patch/run_checkpoint.h"
#include "patch/update_job.h"

unsigned int ResultSummary;

static void SetEntryTimes(HANDLE file, const PatchEntryHeader* entry) {
    FILETIME creation, lastWrite;
    creation.dwLowDateTime = static_cast<DWORD>(entry->creationTime);
    creation.dwHighDateTime = static_cast<DWORD>(entry->creationTime >> 32);
    lastWrite.dwLowDateTime = static_cast<DWORD>(entry->lastWriteTime);
    lastWrite.dwHighDateTime = static_cast<DWORD>(entry->lastWriteTime >> 32);
    SetFileTime(file, &creation, NULL, &lastWrite);
}

// A body can hand on up to a window's worth at once; one write of a large
// range is several times slower than the same bytes in pieces of a mebibyte.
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
    return GetTempFileNameA(RunDestination, REBUILT_FILE_PREFIX, 0, temp) != 0;
}

// Closes a rebuilt temporary file: its times from the entry and its bytes on
// disk before it may replace anything, so a crash never leaves a torn file.
// 0 when they may not be on the disk (the flush failed): such a file must
// not replace anything.
static int FinishTempFile(HANDLE temp, const PatchEntryHeader* entry) {
    SetEntryTimes(temp, entry);
    int flushed = FlushToDisk(temp);
    return CloseHandle(temp) && flushed;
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

// Writes the attached bytes to a new temporary file in the destination
// folder, flushed, with the entry's times. 1 with its name in temp, else 0
// (temp empty: nothing is left).
static int WriteTempFile(char* temp, const PatchCursor* bytes, uint32_t size,
                         const PatchEntryHeader* entry) {
    if (!ReserveTempFile(temp))
        return 0;
    HANDLE file =
        CreateFileA(temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    PatchCursor walk = *bytes;
    int written = file != INVALID_HANDLE_VALUE && CursorCopy(&walk, size, WriteToFile, &file) == 1;
    if (file != INVALID_HANDLE_VALUE)
        written = FinishTempFile(file, entry) && written;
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

// The entry at work in the destination folder, for the entry decision.
struct EntryWork {
    const PatchEntryHeader* entry;
    const char* stagingFolder;
    const UpdateJob* job;
    char target[MAX_PATH];
    char staged[MAX_PATH];
    char temp[MAX_PATH];
    DWORD attributes;
    HANDLE old;
    FileView oldView; // no mapping: the old file is read through its handle
    HANDLE rebuilt;
    uint32_t rebuiltCrc; // running, over every byte written to the rebuilt file
    int rebuiltOnDisk;   // the rebuilt file was flushed and closed
};

static int PrepareEntry(void* context, const PatchEntryHeader* entry) {
    EntryWork* work = static_cast<EntryWork*>(context);
    work->entry = entry;
    if (!JoinPath(work->target, RunDestination, entry->relativePath))
        return 0;
    // No staged copy can be made when it would not fit; such a file is then
    // not replaced (ReplaceFailed) rather than replaced without a way back.
    const char* stagingFolder = work->stagingFolder;
    if (!stagingFolder || !stagingFolder[0] || IsStagingMarkerPath(entry->relativePath) ||
        !JoinPath(work->staged, stagingFolder, entry->relativePath))
        work->staged[0] = 0;
    MakeEntryFolders(entry->relativePath, RunDestination);
    return 1;
}

static int TargetKind(void* context) {
    EntryWork* work = static_cast<EntryWork*>(context);
    work->attributes = GetFileAttributesA(work->target);
    if (work->attributes == INVALID_FILE_ATTRIBUTES)
        return EntryTargetMissing;
    return work->attributes & FILE_ATTRIBUTE_DIRECTORY ? EntryTargetFolder : EntryTargetFile;
}

static int TargetHoldsBytes(void* context, const PatchCursor*, uint32_t size, uint32_t crc) {
    return HoldsSameBytes(static_cast<EntryWork*>(context)->target, size, crc);
}

static int MayOverwrite(void* context) {
    EntryWork* work = static_cast<EntryWork*>(context);
    if (Silence || !work->job || !work->job->mayOverwrite)
        return 1;
    return work->job->mayOverwrite(work->job->dialogWindow, work->target);
}

// Puts the finished temporary file in the target's place; 1 when done.
static int PlaceTempFile(EntryWork* work, int existed) {
    const PatchEntryHeader* entry = work->entry;
    PassCheckpoint(CheckpointRebuilt, entry->relativePath);
    if (existed)
        return StageAndReplace(work->temp, work->target, work->staged, entry, work->stagingFolder,
                               1) == 1;
    // A new file appears whole or not at all: written under a temporary name
    // and renamed, never replacing a file that appeared meanwhile.
    if (MoveFileExA(work->temp, work->target, MOVEFILE_WRITE_THROUGH)) {
        PassCheckpoint(CheckpointReplaced, entry->relativePath);
        return 1;
    }
    DeleteFileA(work->temp);
    return 0;
}

static int PlaceAttached(void* context, const PatchCursor* bytes, uint32_t size, int existed) {
    EntryWork* work = static_cast<EntryWork*>(context);
    if (!WriteTempFile(work->temp, bytes, size, work->entry))
        return 0;
    return PlaceTempFile(work, existed);
}

static int OpenOldFile(EntryWork* work, const char* path, DWORD access, DWORD share,
                       uint32_t* crc) {
    work->oldView.mapping = NULL;
    work->oldView.view = NULL;
    work->old = CreateFileA(path, access, share, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (work->old == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND ? EntryOldMissing : EntryOldDenied;
    *crc = FileCrcOfHandle(work->old);
    MarkEntryPhase(EntryPhaseOldChecked);
    return EntryOldOpen;
}

static int OpenOld(void* context, uint32_t* crc) {
    EntryWork* work = static_cast<EntryWork*>(context);
    // Cleared for good, whatever the outcome: the file must open for writing.
    SetFileAttributesA(work->target, FILE_ATTRIBUTE_NORMAL);
    return OpenOldFile(work, work->target, GENERIC_READ | GENERIC_WRITE, 0, crc);
}

// A base file is only read: it may be read-only or in use by a reader, and
// another entry may stage it; no one may write it while it is read.
static int OpenBase(void* context, const char* relativePath, uint32_t* crc) {
    EntryWork* work = static_cast<EntryWork*>(context);
    char base[MAX_PATH];
    if (!JoinPath(base, RunDestination, relativePath))
        return EntryOldDenied;
    int state = OpenOldFile(work, base, GENERIC_READ, FILE_SHARE_READ, crc);
    // Unlike the target's, the base's folders are not made for the entry:
    // a folder that is gone means a missing file.
    if (state == EntryOldDenied && GetLastError() == ERROR_PATH_NOT_FOUND)
        return EntryOldMissing;
    return state;
}

static int ReadOldByHandle(EntryWork* work, uint32_t offset, uint8_t* to, uint32_t size) {
    OVERLAPPED at;
    ZeroMemory(&at, sizeof at);
    at.Offset = offset;
    DWORD read = 0;
    return ReadFile(work->old, to, size, &read, &at) && read == size;
}

// Up to want bytes of the old file from offset, in place in its view; null
// where no view can be had.
static const uint8_t* ViewOld(void* context, uint32_t offset, uint32_t want, uint32_t* got) {
    return ShowFileBytes(&static_cast<EntryWork*>(context)->oldView, offset, want, got);
}

static int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    while (size > 0) {
        uint32_t piece = 0;
        const uint8_t* from = ViewOld(context, offset, size, &piece);
        // Where no view can be had, the handle serves the rest.
        if (!from)
            return ReadOldByHandle(static_cast<EntryWork*>(context), offset, to, size);
        CopyMemory(to, from, piece);
        offset += piece;
        to += piece;
        size -= piece;
    }
    return 1;
}

// A file of 4 GiB or more cannot be the old file of any body.
static int AccessOld(void* context, OldFileAccess* old) {
    EntryWork* work = static_cast<EntryWork*>(context);
    DWORD sizeHigh = 0;
    DWORD size = GetFileSize(work->old, &sizeHigh);
    if (size == INVALID_FILE_SIZE && GetLastError() != NO_ERROR)
        return 0;
    if (sizeHigh == 0)
        OpenFileView(&work->oldView, work->old, size);
    old->read = ReadOld;
    old->view = ViewOld;
    old->context = work;
    old->size = size;
    return sizeHigh == 0;
}

// The view and the mapping go with the handle: a file still mapped could
// not be replaced.
static void CloseOld(void* context) {
    EntryWork* work = static_cast<EntryWork*>(context);
    CloseFileView(&work->oldView);
    CloseHandle(work->old);
}

static int OpenRebuilt(void* context) {
    EntryWork* work = static_cast<EntryWork*>(context);
    work->rebuiltCrc = 0xFFFFFFFFu;
    if (ReserveTempFile(work->temp))
        work->rebuilt = CreateFileA(work->temp, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, NULL);
    return work->rebuilt != INVALID_HANDLE_VALUE;
}

// The rebuilt file's checksum is taken of its bytes as they are written,
// in the order they are written, by the one handle that writes the file
// from its start and lets no one else open it: the file holds exactly these
// bytes, and reading them back (from the cache they were just written to)
// would prove nothing more. An attached file's bytes are proven the same
// way, in the patch data before they are written.
static int WriteRebuilt(void* context, const uint8_t* bytes, uint32_t size) {
    EntryWork* work = static_cast<EntryWork*>(context);
    work->rebuiltCrc = CrcUpdate(work->rebuiltCrc, bytes, size);
    return WriteToFile(&work->rebuilt, bytes, size);
}

static void CloseRebuilt(void* context) {
    EntryWork* work = static_cast<EntryWork*>(context);
    if (work->rebuilt == INVALID_HANDLE_VALUE)
        return;
    MarkEntryPhase(EntryPhaseWritten);
    work->rebuiltOnDisk = FinishTempFile(work->rebuilt, work->entry);
    MarkEntryPhase(EntryPhaseFlushed);
}

static uint32_t RebuiltCrc(void* context) {
    return ~static_cast<EntryWork*>(context)->rebuiltCrc;
}

static int PlaceRebuilt(void* context, int existed) {
    EntryWork* work = static_cast<EntryWork*>(context);
    if (!work->rebuiltOnDisk) {
        DeleteFileA(work->temp);
        return 0;
    }
    return PlaceTempFile(work, existed);
}

static void DropRebuilt(void* context) {
    EntryWork* work = static_cast<EntryWork*>(context);
    if (work->temp[0])
        DeleteFileA(work->temp);
}

int ApplyPatchEntry(PatchCursor* cursor, const char* stagingFolder, const UpdateJob* job) {
    EntryWork work;
    ZeroMemory(&work, sizeof work);
    work.stagingFolder = stagingFolder;
    work.job = job;
    work.old = INVALID_HANDLE_VALUE;
    work.rebuilt = INVALID_HANDLE_VALUE;
    const EntryFolder folder = {&work,        PrepareEntry,  TargetKind,   TargetHoldsBytes,
                                MayOverwrite, PlaceAttached, OpenOld,      AccessOld,
                                CloseOld,     OpenRebuilt,   WriteRebuilt, CloseRebuilt,
                                RebuiltCrc,   PlaceRebuilt,  DropRebuilt,  OpenBase};
    int result = DecideEntry(cursor, &folder);
    ResultSummary |= static_cast<unsigned int>(result);
    return result;
}
