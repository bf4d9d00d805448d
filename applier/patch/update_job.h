// The block handed from the progress dialog to the update worker.
#pragma once
#include <windows.h>
#include <atomic>

#include "format/entry_decision.h"

// Sent (synchronously) by the update worker to the dialog of the job, which
// shows them; the worker never touches a window itself.
// At the end of every run. wParam: the final run state (RunStateValue); lParam: 0.
#define WM_UPDATE_DONE (WM_USER + 10)
// Before the entries. wParam: the number of entries; lParam: 0.
#define WM_UPDATE_COUNT (WM_USER + 11)
// As an entry begins. wParam: 0; lParam: its relative path (const char*).
#define WM_UPDATE_ENTRY (WM_USER + 12)
// After an entry of a run that goes on. wParam: the entries done; lParam: 0.
#define WM_UPDATE_PROGRESS (WM_USER + 13)

// Asked on the worker thread, when Silence is off, before an attached file
// overwrites an installed one; 1 to overwrite. The dialog owns the question.
typedef int (*OverwriteQuestion)(HWND dialog, const char* target);

struct UpdateJob {
    int backupChoice;
    const char* destinationFolder;
    const char* backupFolder;
    const char* patchDataName;
    HWND dialogWindow;
    OverwriteQuestion mayOverwrite; // null: an overwrite is never asked
    std::atomic<int> runState;      // both threads write it: Cancel 0, the log writer -1 or -2
    // Set by the worker before its report: the staging folder when previous
    // versions could not be put back or backed up and stay there; else "".
    char keptFolder[MAX_PATH];
};

// The thread routine of the one update run.
DWORD WINAPI UpdateWorker(LPVOID job);
// The job of the running update, for the log writer.
extern UpdateJob* CurrentJob;
