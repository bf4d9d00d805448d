// The progress dialog (305): fills the update job, starts the worker and
// waits for its report; a failed or cancelled run ends the program here.
#include <windows.h>
#include <commctrl.h>
#include <shlwapi.h>

#include "core/settings.h"
#include "core/end_program.h"
#include "core/state.h"
#include "patch/backup_folder.h"
#include "patch/entry_result.h"
#include "patch/update_job.h"
#include "resource.h"
#include "text/text.h"
#include "wizard/wizard.h"

// One run per process, so one job; the worker holds its address until it ends.
static UpdateJob ProgressJob;
static char BackupFolder[TextRoom];
// 1 from just before the worker starts until it reports the end of the run.
static int RunInProgress;

// Names the folder that still holds previous versions the run could not put
// back or into the backup folder, so the user knows where they are.
static void TellKeptFolder(UINT textNumber) {
    if (ProgressJob.keptFolder[0] == 0)
        return;
    char text[2 * TextRoom], caption[TextRoom];
    text[0] = caption[0] = 0;
    LoadText(textNumber, text, TextRoom);
    ReplaceAll(text, sizeof text, "%s", ProgressJob.keptFolder);
    LoadText(IDS_CAPTION, caption, TextRoom);
    MessageBoxA(BackgroundWindow, text, caption, MB_ICONWARNING);
}

// Text 208 + state: 208 cancelled, 207 main file failed, 206 data error;
// then, when the rollback could not put every file back, where the
// previous versions are.
static void EndWithFailure(int state) {
    const UINT text = state == RunOutOfMemory ? IDS_OUT_OF_MEMORY : IDS_CANCELLED + state;
    TextMessageBox(BackgroundWindow, text, IDS_CAPTION, MB_ICONERROR);
    TellKeptFolder(IDS_OLD_VERSIONS_NOT_RESTORED);
    EndProgram();
}

int AskOverwrite(HWND owner, const char* target) {
    char text[310 + 2 + MAX_PATH], caption[50];
    text[0] = caption[0] = 0;
    LoadText(IDS_ASK_OVERWRITE, text, 310);
    lstrcatA(text, "\r\n");
    lstrcatA(text, target);
    LoadText(IDS_CAPTION, caption, sizeof caption);
    return MessageBoxA(owner, text, caption, MB_YESNO | MB_ICONWARNING) == IDYES;
}

static void FillJob(HWND dialog) {
    ReadSettingText(SettingSoftWarePath, DestinationFolder, TextRoom);
    char backupDirectory[TextRoom];
    ReadSettingText(SettingBackupDirectory, backupDirectory, TextRoom);
    ResolveBackupFolder(BackupFolder, DestinationFolder, backupDirectory);

    ProgressJob.backupChoice = BackupChoice;
    ProgressJob.destinationFolder = DestinationFolder;
    ProgressJob.backupFolder = BackupFolder;
    ProgressJob.patchDataName = PatchDataName;
    ProgressJob.dialogWindow = dialog;
    ProgressJob.mayOverwrite = AskOverwrite;
    ProgressJob.runState.store(RunGoing);
}

// A log-off or shut-down in the middle of a run would leave the folder half
// updated: Windows is told why the session must wait (text 214), and
// WM_QUERYENDSESSION is answered with a refusal while the run goes.
static void BlockSessionEnd(HWND dialog) {
    char reason[TextRoom];
    WCHAR wideReason[TextRoom];
    RunInProgress = 1;
    LoadText(IDS_SHUTDOWN_REASON, reason, TextRoom);
    if (MultiByteToWideChar(CP_ACP, 0, reason, -1, wideReason, TextRoom) > 0)
        ShutdownBlockReasonCreate(dialog, wideReason);
}

static void AllowSessionEnd(HWND dialog) {
    if (!RunInProgress)
        return;
    RunInProgress = 0;
    ShutdownBlockReasonDestroy(dialog);
}

static void InitProgress(HWND dialog) {
    LocalizeControls(dialog);
    // The patch data is unpacked: the Destination page's check opens this
    // dialog only once it is.
    FillJob(dialog);
    BlockSessionEnd(dialog);
    HANDLE worker = CreateThread(NULL, 0, UpdateWorker, &ProgressJob, 0, NULL);
    if (!worker) {
        EndDialog(dialog, 0);
        EndWithFailure(RunDataError);
    }
    CloseHandle(worker);
}

// Cancel stops only a run that is still going: once the log writer has
// recorded a main-file failure or a data error, that cause is the one the
// user must be told, so a late Cancel does not turn it into "cancelled".
static void CancelRun(void) {
    int going = RunGoing;
    ProgressJob.runState.compare_exchange_strong(going, RunCancelled);
}

static void OnUpdateDone(HWND dialog, int state) {
    AllowSessionEnd(dialog);
    EndDialog(dialog, 0);
    if (state <= 0)
        EndWithFailure(state);
    TellKeptFolder(IDS_OLD_VERSIONS_NOT_BACKED_UP);
    if (Silence == 0 && ResultSummary > static_cast<unsigned>(EntryNotClean))
        TextMessageBox(BackgroundWindow, IDS_SUMMARY_SKIPPED, IDS_CAPTION, MB_ICONINFORMATION);
}

INT_PTR CALLBACK ProgressDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitProgress(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDCANCEL)
            CancelRun();
        return TRUE;
    case WM_UPDATE_COUNT:
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETRANGE, 0, MAKELPARAM(0, wParam));
        return TRUE;
    case WM_UPDATE_ENTRY:
        SetDlgItemTextA(dialog, IDT_PROGRESS_STATUS, reinterpret_cast<const char*>(lParam));
        return TRUE;
    case WM_UPDATE_PROGRESS:
        SendDlgItemMessageA(dialog, IDC_PROGRESS_BAR, PBM_SETPOS, wParam, 0);
        return TRUE;
    case WM_UPDATE_DONE:
        OnUpdateDone(dialog, static_cast<int>(wParam));
        return TRUE;
    case WM_QUERYENDSESSION:
        if (!RunInProgress)
            return FALSE;
        SetWindowLongPtrA(dialog, DWLP_MSGRESULT, FALSE);
        return TRUE;
    }
    return FALSE;
}
