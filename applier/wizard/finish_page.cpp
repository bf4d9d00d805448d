// The Finish page (307): the read-me and launch options, and on Finish the
// end actions: the external command, the read-me, the main file, the end.
#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <shellapi.h>

#include "core/settings.h"
#include "core/state.h"
#include "resource.h"
#include "text/text.h"
#include "wizard/wizard.h"

// Handle of the page's side panel, taken in InitFinish and repainted on every WM_PAINT.
static HWND FinishSidePanel;

// A launched program gets a moment to come up before the next one starts.
enum { LaunchPause = 800, EndPause = 5000, QuestionRoom = 360 };

// Launching the main file starts out checked; the application name is filled into the finish text
// and into that check box's caption.
static void InitFinish(HWND page) {
    LocalizeControls(page);
    FillAppName(GetDlgItem(page, IDT_FINISH_TEXT));
    FillAppName(GetDlgItem(page, IDX_LAUNCH_MAIN));
    CheckDlgButton(page, IDX_LAUNCH_MAIN, BST_CHECKED);
    FinishSidePanel = GetDlgItem(page, IDC_SIDE_PANEL);
}

static void RunExternalCommand(HWND page, const char* command, const char* parameter) {
    char caption[TextRoom];
    // Room for the loaded question, the newline, the command, the space and the parameter, each at
    // the size it was read with.
    char question[QuestionRoom + 1 + TextRoom + 1 + TextRoom];
    LoadText(IDS_CAPTION, caption, TextRoom);
    LoadText(IDS_ASK_EXTERNAL_COMMAND, question, QuestionRoom);
    lstrcatA(question, "\n");
    lstrcatA(question, command);
    lstrcatA(question, " ");
    lstrcatA(question, parameter);
    // Any answer but Yes skips only the command; the read-me and main file actions in EndActions
    // still follow.
    if (MessageBoxA(page, question, caption, MB_ICONQUESTION | MB_YESNO) != IDYES)
        return;
    char folder[TextRoom];
    ReadSettingText(SettingSoftWarePath, folder, TextRoom);
    // The command runs with the installed folder as its working folder and with the show mode
    // taken from the settings.
    int show = ReadSettingInt(SettingShowWindow);
    ShellExecuteA(BackgroundWindow, "open", command, parameter, folder, show);
    Sleep(LaunchPause);
}

static void EndActions(HWND page) {
    char command[TextRoom];
    char parameter[TextRoom];
    ReadSettingText(SettingCommand, command, TextRoom);
    ReadSettingText(SettingParameter, parameter, TextRoom);
    ShowWindow(BackgroundWindow, SW_HIDE);
    ShowWindow(WizardWindow, SW_HIDE);

    // An empty Command setting means no question is asked at all.
    if (command[0])
        RunExternalCommand(page, command, parameter);
    if (IsDlgButtonChecked(page, IDX_VIEW_README)) {
        char readMe[TextRoom];
        LoadStringA(ProgramInstance, IDS_FILE_README, readMe, TextRoom);
        // The read-me is opened from WorkspacePath, not from the installed folder.
        ShellExecuteA(BackgroundWindow, "open", readMe, NULL, WorkspacePath, SW_SHOWDEFAULT);
        Sleep(LaunchPause);
    }
    if (IsDlgButtonChecked(page, IDX_LAUNCH_MAIN)) {
        char folder[TextRoom];
        char mainFile[TextRoom];
        ReadSettingText(SettingSoftWarePath, folder, TextRoom);
        ReadSettingText(SettingMainFile, mainFile, TextRoom);
        // The main file is opened with the installed folder as its working folder, using the names
        // saved by the Destination page.
        ShellExecuteA(BackgroundWindow, "open", mainFile, NULL, folder, SW_SHOWDEFAULT);
        Sleep(LaunchPause);
    }
    // Each launch has paused LaunchPause (800 ms); this last pause of EndPause (5000 ms) comes
    // before the windows are torn down.
    Sleep(EndPause);
    // The sheet is still inside its own Finish handling: destroy the windows
    // once it has returned, not under its feet.
    PostMessageA(page, WM_END_WIZARD, 0, 0);
}

INT_PTR CALLBACK FinishPage(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        InitFinish(page);
        return TRUE;
    case WM_SHOWWINDOW:
        if (wParam)
            ShowPageTitle(IDD_FINISH);
        return FALSE;
    case WM_PAINT:
        PaintSidePanel(FinishSidePanel);
        return FALSE;
    case WM_NOTIFY:
        if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_WIZFINISH)
            EndActions(page);
        else if (reinterpret_cast<const NMHDR*>(lParam)->code == PSN_SETACTIVE)
            PostWizardButtons(page, PSWIZB_BACK | PSWIZB_FINISH);
        return TRUE;
    // Posted by EndActions: destroying the background window ends the wizard.
    case WM_END_WIZARD:
        DestroyWindow(BackgroundWindow);
        return TRUE;
    }
    return FALSE;
}
