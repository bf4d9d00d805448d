// An update run driven from outside, for the kill tests. It runs the worker
// on its own thread with message-only stand-ins for the progress dialog, its
// progress bar and its status line, prints every named moment of the run as
// a line, and at a chosen one says so and sleeps until it is killed.
//
//   kill_harness run --dest DIR --patch FILE --backup 0|1 --backup-folder NAME
//                    --main NAME [--stop KIND:N] [--cancel-at K] [--tag TAG]
//   kill_harness gone TAG
//
// Lines printed (each flushed at once):
//   started TAG
//   checkpoint KIND N PATH     the N-th moment of that kind (N counts from 1)
//   cancel K                   the run state set to 0 as entry K begins
//   stopped KIND N             the chosen moment: nothing more happens
//   kept FOLDER                the staging folder the run had to keep
//   state S                    the final run state of WM_UPDATE_DONE
//
// "gone TAG" waits until the run of that tag has vanished from the
// wineserver's view (its named mutex is gone once the server has closed the
// killed process's handles) and prints "gone"; exit code 1 if it never does.
#include <windows.h>

#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "package/patch_data_seal.h"
#include "patch/apply_entry.h"
#include "patch/backup_folder.h"
#include "format/crc32.h"
#include "patch/folder_tree.h"
#include "patch/run_checkpoint.h"
#include "patch/update_job.h"

namespace {

const char* const KindNames[] = {"Recovered", "EntryBegun", "Rebuilt",   "Staged",
                                 "Replaced",  "Restoring",  "BackingUp", "Finished"};
const int KindCount = sizeof KindNames / sizeof KindNames[0];

int StopKind = -1;
int StopOccurrence = 0;
int Passed[KindCount];
int CancelAt = 0;
int EntriesBegun = 0;
UpdateJob Job;
int Done = 0;
int FinalState = 99;

void Say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

void OnCheckpoint(int kind, const char* path) {
    if (kind < 0 || kind >= KindCount) {
        Say("checkpoint Unknown%d 0 %s\n", kind, path ? path : "");
        return;
    }
    int n = ++Passed[kind];
    Say("checkpoint %s %d %s\n", KindNames[kind], n, path ? path : "");
    if (kind == StopKind && n == StopOccurrence) {
        Say("stopped %s %d\n", KindNames[kind], n);
        for (;;)
            Sleep(INFINITE);
    }
}

// The worker reports each entry's path as the entry begins: that is when a
// Cancel of the dialog's thread lands at entry K.
LRESULT CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_UPDATE_DONE:
        FinalState = static_cast<int>(wParam);
        Done = 1;
        PostQuitMessage(0);
        return 0;
    case WM_UPDATE_ENTRY:
        if (++EntriesBegun == CancelAt) {
            Job.runState = RunCancelled;
            Say("cancel %d\n", CancelAt);
        }
        return 0;
    case WM_UPDATE_COUNT:
    case WM_UPDATE_PROGRESS:
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeStandIn(const char* className, WNDPROC procedure) {
    WNDCLASSA c = {};
    c.lpfnWndProc = procedure;
    c.hInstance = GetModuleHandleA(NULL);
    c.lpszClassName = className;
    RegisterClassA(&c);
    return CreateWindowA(className, "", 0, 0, 0, 0, 0, HWND_MESSAGE, NULL, c.hInstance, NULL);
}

const char* MutexName(const char* tag, char* out, int room) {
    _snprintf(out, room, "TarvelionKillHarness-%s", tag);
    out[room - 1] = 0;
    return out;
}

int Usage(void) {
    fprintf(stderr, "usage: kill_harness run --dest DIR --patch FILE --backup 0|1 "
                    "--backup-folder NAME --main NAME [--stop KIND:N] [--cancel-at K] "
                    "[--tag TAG]\n       kill_harness gone TAG\n");
    return 2;
}

// Seals the patch data file's bytes as unpacking would; 0 when unreadable.
int SealPatchFile(const char* path) {
    FILE* file = fopen(path, "rb");
    if (!file)
        return 0;
    std::vector<uint8_t> bytes;
    uint8_t block[65536];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    fclose(file);
    SealPatchData(bytes.data(), bytes.size());
    return 1;
}

int ParseStop(const char* text) {
    const char* colon = strchr(text, ':');
    if (!colon)
        return 0;
    for (int k = 0; k < KindCount; ++k)
        if (static_cast<size_t>(colon - text) == strlen(KindNames[k]) &&
            strncmp(text, KindNames[k], colon - text) == 0) {
            StopKind = k;
            StopOccurrence = atoi(colon + 1);
            return StopOccurrence > 0;
        }
    return 0;
}

int WaitGone(const char* tag) {
    char name[128];
    MutexName(tag, name, sizeof name);
    for (int i = 0; i < 1000; ++i) {
        HANDLE m = OpenMutexA(SYNCHRONIZE, FALSE, name);
        if (!m) {
            Say("gone\n");
            return 0;
        }
        CloseHandle(m);
        Sleep(10);
    }
    Say("still there\n");
    return 1;
}

int Run(int argc, char** argv) {
    const char *dest = NULL, *patch = NULL, *backupSetting = NULL, *main = NULL, *tag = "run";
    int backup = -1;
    for (int i = 2; i + 1 < argc; i += 2) {
        const char *key = argv[i], *value = argv[i + 1];
        if (!strcmp(key, "--dest"))
            dest = value;
        else if (!strcmp(key, "--patch"))
            patch = value;
        else if (!strcmp(key, "--backup"))
            backup = atoi(value);
        else if (!strcmp(key, "--backup-folder"))
            backupSetting = value;
        else if (!strcmp(key, "--main"))
            main = value;
        else if (!strcmp(key, "--stop")) {
            if (!ParseStop(value))
                return Usage();
        } else if (!strcmp(key, "--cancel-at"))
            CancelAt = atoi(value);
        else if (!strcmp(key, "--tag"))
            tag = value;
        else
            return Usage();
    }
    if (!dest || !patch || backup < 0 || !backupSetting || !main)
        return Usage();

    // Held until the process ends: "gone" watches for it.
    char mutexName[128];
    CreateMutexA(NULL, FALSE, MutexName(tag, mutexName, sizeof mutexName));
    Say("started %s\n", tag);

    BuildCrcTable();
    ProgramInstance = GetModuleHandleA(NULL);
    LanguageFile[0] = 0;
    Silence = 1;
    lstrcpynA(MainFileName, main, TextRoom);
    // The worker finds the patch data in the workspace by name.
    char patchPath[MAX_PATH];
    char* name = NULL;
    if (!GetFullPathNameA(patch, MAX_PATH, patchPath, &name) || !name)
        return Usage();
    lstrcpynA(PatchDataName, name, TextRoom);
    // The run carries out only the bytes that were unpacked: seal the file's.
    if (!SealPatchFile(patchPath))
        return Usage();
    name[0] = 0;
    lstrcpynA(WorkspacePath, patchPath, TextRoom);
    static char destination[MAX_PATH], backupFolder[MAX_PATH];
    lstrcpynA(destination, dest, MAX_PATH);
    ResolveBackupFolder(backupFolder, destination, backupSetting);
    RunCheckpoint = OnCheckpoint;

    Job.backupChoice = backup;
    Job.destinationFolder = destination;
    Job.backupFolder = backupFolder;
    Job.patchDataName = PatchDataName;
    Job.dialogWindow = MakeStandIn("KillHarnessDialog", DialogProc);
    Job.runState = RunGoing;
    HANDLE worker = CreateThread(NULL, 0, UpdateWorker, &Job, 0, NULL);
    if (!worker)
        return 1;
    MSG m;
    while (!Done && GetMessageA(&m, NULL, 0, 0) > 0)
        DispatchMessageA(&m);
    WaitForSingleObject(worker, INFINITE);
    CloseHandle(worker);
    if (Job.keptFolder[0])
        Say("kept %s\n", Job.keptFolder);
    Say("state %d\n", FinalState);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && !strcmp(argv[1], "gone"))
        return WaitGone(argv[2]);
    if (argc >= 2 && !strcmp(argv[1], "run"))
        return Run(argc, argv);
    return Usage();
}
