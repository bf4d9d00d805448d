// The Destination page (304): the folder of the installed program, the
// backup choice, and on Next the folder check and the update run.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "core/settings.h"
#include "core/end_program.h"
#include "package/extract_patch_data.h"
#include "core/state.h"
#include "patch/backup_folder.h"
#include "patch/folder_tree.h"
#include "patch/patch_data_file.h"
#include "format/patch_data.h"
#include "resource.h"
#include "text/text.h"
#include "wizard/wizard.h"

static HWND DestinationSidePanel;
// Set by PSN_WIZNEXT so that the PSN_KILLACTIVE that follows knows the page
// is being left forwards; Back leaves the page without any check.
static int ForwardFlag;
static BROWSEINFOA BrowseRequest;
static char BrowseDisplayName[TextRoom];
static char BrowseInstruction[TextRoom];

static void InitDestination(HWND page) {
    LocalizeControls(page);
    char folder[TextRoom];
    ReadSettingText(SettingSoftWarePath, folder, TextRoom);
    SetDlgItemTextA(page, IDE_FOLDER, folder);
    CheckDlgButton(page, IDX_BACKUP, BST_CHECKED);

    LoadText(IDS_BROWSE_TITLE, BrowseInstruction, TextRoom);
    ZeroMemory(&BrowseRequest, sizeof BrowseRequest);
    BrowseRequest.hwndOwner = page;
    BrowseRequest.pszDisplayName = BrowseDisplayName;
    BrowseRequest.lpszTitle = BrowseInstruction;
    DestinationSidePanel = GetDlgItem(page, IDC_SIDE_PANEL);
}

static void BrowseForFolder(HWND page) {
    LPITEMIDLIST item = SHBrowseForFolderA(&BrowseRequest);
    if (!item)
        return;
    char path[TextRoom];
    if (SHGetPathFromIDListA(item, path))
        SetDlgItemTextA(page, IDE_FOLDER, path);
    ILFree(item);
}

// Runs the update modally; returns only after a completed run, because a
// failed or cancelled one ends the process from the progress dialog.
static void RunUpdate(void) {
    ShowWindow(WizardWindow, SW_HIDE);
    DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_PROGRESS), BackgroundWindow,
                    ProgressDialog, 0);
    ShowWindow(WizardWindow, SW_SHOW);
}

// The folder holds the program when its main file opens there. A MainFile
// setting that is no contained relative path ("C:\App\App.exe",
// "..\App.exe") would test a file outside the folder: no folder holds it.
static int HoldsMainFile(const char* folder) {
    if (!IsContainedRelativePath(MainFileName))
        return 0;
    char testPath[TextRoom];
    lstrcpynA(testPath, folder, TextRoom);
    PathAppendA(testPath, MainFileName);
    HANDLE mainFile = CreateFileA(testPath, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, NULL);
    if (mainFile == INVALID_HANDLE_VALUE)
        return 0;
    CloseHandle(mainFile);
    return 1;
}

// The longest entry path of the patch data as the run joins it to a folder,
// walked once. Patch data that cannot be read or walked to its end is the
// run's to report (a data error where it stops): what was walked counts.
static size_t LongestPatchPath(void) {
    static int walked;
    static size_t longest;
    if (walked)
        return longest;
    walked = 1;
    // Read through the run's window; patch data that cannot be had here is
    // the run's to report as well.
    PatchDataFile data;
    if (OpenPatchDataFile(PatchDataName, &data) == PatchDataOpened) {
        PatchCursor cursor = WindowCursor(&data.window);
        LongestEntryPath(&cursor, &longest);
    }
    ClosePatchDataFile(&data);
    return longest;
}

// "BAKxxxx.tmp", the staging folder, and "PCHxxxx.tmp", a temporary patch
// file: at most 11 characters each.
enum { RunTempNameLength = 11 };

// 1 when every path the run makes in and below the folder stays below
// MAX_PATH for the longest entry path L: the target (folder\L), the
// temporary patch files (folder\PCHxxxx.tmp), the staged copy
// (folder\BAKxxxx.tmp\L, the longest of the three) and, with the backup,
// the previous version in the backup folder that the progress dialog will use.
static int RunPathsFit(const char* folder, int backup) {
    size_t folderLength = static_cast<size_t>(lstrlenA(folder));
    while (folderLength > 0 && folder[folderLength - 1] == '\\')
        --folderLength;
    size_t entry = LongestPatchPath();
    size_t longest = folderLength + 1 + RunTempNameLength + 1 + entry;
    if (backup) {
        char backupDirectory[TextRoom];
        char backupFolder[MAX_PATH];
        ReadSettingText(SettingBackupDirectory, backupDirectory, TextRoom);
        if (!ResolveBackupFolder(backupFolder, folder, backupDirectory))
            return 0;
        size_t kept = static_cast<size_t>(lstrlenA(backupFolder)) + entry;
        if (kept > longest)
            longest = kept;
    }
    return longest < MAX_PATH;
}

// The user stays on the page with the folder as typed.
static void RefuseFolder(HWND page, UINT text) {
    ForwardFlag = 0;
    TextMessageBox(page, text, IDS_CAPTION, MB_ICONERROR | MB_OK);
    SetWindowLongPtrA(page, DWLP_MSGRESULT, TRUE);
}

// As when the progress dialog met it: the wizard hidden, text 206, the end.
static void EndOnDamagedPatchData(void) {
    ShowWindow(WizardWindow, SW_HIDE);
    TextMessageBox(BackgroundWindow, IDS_DATA_ERROR, IDS_CAPTION, MB_ICONERROR);
    EndProgram();
}

// The folder is accepted when the main file opens in it and the run's paths
// fit below it. The folder is written to the settings first, so the progress
// dialog and the Finish page read the user's choice from there.
static void CheckFolderAndRun(HWND page) {
    GetDlgItemTextA(page, IDE_FOLDER, DestinationFolder, TextRoom);
    WriteSettingText(SettingSoftWarePath, DestinationFolder);
    ReadSettingText(SettingMainFile, MainFileName, TextRoom);
    LoadStringA(ProgramInstance, IDS_FILE_PATCH_DAT, PatchDataName, TextRoom);
    BackupChoice = IsDlgButtonChecked(page, IDX_BACKUP) == BST_CHECKED ? 1 : 0;

    if (!HoldsMainFile(DestinationFolder)) {
        RefuseFolder(page, IDS_WRONG_DIRECTORY);
        return;
    }
    // Without the splash the patch data is still packed; its entry paths are
    // needed now. A failure comes before anything in the folder is touched.
    if (!ExtractPatchData())
        EndOnDamagedPatchData();
    // The folder as the progress dialog will read it back.
    char runFolder[TextRoom];
    ReadSettingText(SettingSoftWarePath, runFolder, TextRoom);
    if (!RunPathsFit(runFolder, BackupChoice)) {
        RefuseFolder(page, IDS_FOLDER_TOO_DEEP);
        return;
    }
    RunUpdate();
    SetWindowLongPtrA(page, DWLP_MSGRESULT, FALSE);
}

static void OnDestinationNotify(HWND page, const NMHDR* header) {
    switch (header->code) {
    case PSN_SETACTIVE:
        PostWizardButtons(page, PSWIZB_BACK | PSWIZB_NEXT);
        break;
    case PSN_WIZNEXT:
        ForwardFlag = 1;
        break;
    case PSN_KILLACTIVE:
        if (ForwardFlag)
            CheckFolderAndRun(page);
        break;
    case PSN_QUERYCANCEL:
        RequestCancel(page);
        break;
    }
}

INT_PTR CALLBACK DestinationPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitDestination(page);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam)
            ShowPageTitle(IDD_DESTINATION);
        return FALSE;
    case WM_PAINT:
        PaintSidePanel(DestinationSidePanel);
        return FALSE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDB_BROWSE)
            BrowseForFolder(page);
        return TRUE;
    case WM_NOTIFY:
        OnDestinationNotify(page, reinterpret_cast<const NMHDR*>(lParam));
        return TRUE;
    }
    return FALSE;
}
