#include "patch/update_job.h"

#include "core/state.h"
#include "patch/apply_entry.h"
#include "patch/entry_result.h"
#include "patch/folder_tree.h"
#include "format/patch_data.h"
#include "package/patch_data_seal.h"
#include "patch/patch_data_file.h"
#include "patch/run_checkpoint.h"
#include "patch/staged_files.h"
#include "patch/staging_folder.h"
#include "patch/update_log.h"
#include "resource.h"

UpdateJob* CurrentJob;

static HANDLE CreateUpdateLog(void) {
    // Always the built-in name: the Results page looks for it there.
    char name[MAX_PATH], path[MAX_PATH];
    name[0] = 0;
    LoadStringA(ProgramInstance, IDS_FILE_LOG, name, MAX_PATH);
    if (!JoinPath(path, RunDestination, name))
        return INVALID_HANDLE_VALUE;
    return CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
}

// The relative path of the entry at the cursor, for its log line, read into
// entry; null when the header does not fit the data (the entry is then a
// data error).
static const char* EntryPathAt(const PatchCursor* cursor, PatchEntryHeader* entry) {
    PatchCursor peek = *cursor;
    return ReadEntryHeader(&peek, entry) == PatchOk ? entry->relativePath : NULL;
}

// Ends the run: a completed run keeps or drops the previous versions, any
// other puts them back. Whatever cannot be moved stays in the staging
// folder, one log line each, and the job names the folder for the user.
static void FinishStaging(UpdateJob* job, StagingFolder* staging, int state, HANDLE log) {
    job->keptFolder[0] = 0;
    if (staging->path[0] == 0)
        return;
    UINT leftText = IDS_LOG_NOT_RESTORED;
    if (state > 0) {
        // From here on the run is complete: a kill now must not have a later
        // run put these old versions back.
        CommitStagingFolder(staging);
        leftText = IDS_LOG_NOT_BACKED_UP;
        if (job->backupChoice && job->backupFolder[0])
            BackUpStagedFiles(staging->path, job->backupFolder);
        else
            DropStagedFiles(staging->path);
    } else {
        RestoreStagedFiles(staging->path, RunDestination);
    }
    if (LogStagedFilesLeft(staging->path, leftText, log) > 0)
        lstrcpynA(job->keptFolder, staging->path, MAX_PATH);
    CloseStagingFolder(staging);
}

DWORD WINAPI UpdateWorker(LPVOID parameter) {
    UpdateJob* job = static_cast<UpdateJob*>(parameter);
    CurrentJob = job;
    job->keptFolder[0] = 0;
    lstrcpynA(RunDestination, job->destinationFolder, MAX_PATH);
    HANDLE log = CreateUpdateLog();

    PatchDataFile data;
    PatchCursor cursor;
    unsigned count = 0;
    uint32_t dataCrc = 0;
    const int open = OpenPatchDataFile(job->patchDataName, &data);
    int opened = open == PatchDataOpened && CrcOfPatchDataFile(&data, &dataCrc);
    // Without its memory the run changes nothing, and says why.
    if (open == PatchDataNoMemory)
        WriteLogText(job->patchDataName, IDS_LOG_OUT_OF_MEMORY, log);
    // The file stays open without write sharing from here to the last entry,
    // so the bytes checked are the bytes carried out.
    if (opened && !PatchDataMatchesSeal(dataCrc, data.window.size)) {
        WriteLogText(job->patchDataName, IDS_LOG_PATCH_DATA_CHANGED, log);
        opened = 0;
    }
    if (opened) {
        cursor = WindowCursor(&data.window);
        opened = ReadPatchCount(&cursor, &count) == PatchOk;
    }
    if (!opened) {
        ClosePatchDataFile(&data);
        if (log != INVALID_HANDLE_VALUE)
            CloseHandle(log);
        const int state = open == PatchDataNoMemory ? RunOutOfMemory : RunDataError;
        SendMessageA(job->dialogWindow, WM_UPDATE_DONE, static_cast<WPARAM>(state), 0);
        return 0;
    }

    SendMessageA(job->dialogWindow, WM_UPDATE_COUNT, count, 0);
    // Without a staging folder no file can be replaced with a way back, so
    // every entry that would replace one fails instead.
    StagingFolder staging;
    OpenStagingFolder(&staging, RunDestination, dataCrc,
                      job->backupChoice ? job->backupFolder : "");
    TakeOverInterruptedRuns(&staging, RunDestination);
    PassCheckpoint(CheckpointRecovered, "");
    for (unsigned i = 1; i <= count; ++i) {
        PatchEntryHeader entry;
        const char* path = EntryPathAt(&cursor, &entry);
        PassCheckpoint(CheckpointEntryBegun, path ? path : "");
        if (path)
            SendMessageA(job->dialogWindow, WM_UPDATE_ENTRY, 0, reinterpret_cast<LPARAM>(path));
        int result = ApplyPatchEntry(&cursor, staging.path, job);
        WriteLogLine(path ? path : "", result, log);
        if (job->runState.load() <= 0)
            break;
        SendMessageA(job->dialogWindow, WM_UPDATE_PROGRESS, i, 0);
    }
    ClosePatchDataFile(&data);

    // The state that chose between backup and rollback is the one reported: a
    // Cancel pressed while the backup is made must not call a completed run
    // cancelled.
    int state = job->runState.load();
    FinishStaging(job, &staging, state, log);
    CloseUpdateLog(log);
    PassCheckpoint(CheckpointFinished, job->keptFolder);
    SendMessageA(job->dialogWindow, WM_UPDATE_DONE, static_cast<WPARAM>(state), 0);
    return 0;
}
