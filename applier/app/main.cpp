// The applier's entry point: start-up in the order that the later steps rely
// on (the exit routine first, the checksum table before any checksum, the
// workspace before anything is unpacked, the rich edit library before the
// wizard's pages), then the one message loop.
#include <stdlib.h>

#include "core/safe_library.h"
#include "core/settings.h"
#include "app/startup.h"
#include "core/state.h"
#include "format/file_names.h"
#include "package/extract_stream.h"
#include "package/package_handle.h"
#include "format/crc32.h"
#include "resource.h"
#include "text/text.h"
#include "windows/presentation.h"

static void FailOnDamagedPackage(void) {
    TextMessageBox(NULL, IDS_DATA_ERROR, IDS_CAPTION, MB_ICONERROR);
    EndProgram();
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    // First of all, while the file at the program's path is still the one
    // that was started; a file that cannot be opened so gives no stream, and
    // the extraction below ends the program with text 206.
    OpenPackageFile();
    atexit(ExitCleanup);
    // Before any library is loaded: the exe may sit in a Downloads folder.
    HardenDllSearchPath();
    BuildCrcTable();
    ChooseLanguageSection();
    ProgramInstance = instance;

    if (!MakeWorkspace()) {
        EndProgram();
    }
    if (!ExtractStream(1)) {
        FailOnDamagedPackage();
    }
    SetPackageFilePaths();

    ApplyApplierMutexRule();
    Silence = ReadSettingInt(SettingSilence);
    ApplyTargetMutexRule();

    SidePanelBitmap = LoadWorkspaceBitmap(PANEL_BITMAP_FILE_NAME);
    ReadSettingText(SettingAppName, AppName, TextRoom);
    char titleFormat[TextRoom];
    titleFormat[0] = 0;
    LoadText(IDS_TITLE_FORMAT, titleFormat, sizeof titleFormat);
    FormatWindowTitle(titleFormat, AppName, WindowTitle, sizeof WindowTitle);
    ReadSettingText(SettingCopyRight, CopyrightLine, TextRoom);
    ShowBGW = ReadSettingInt(SettingShowBGW);
    ShowSplash = ReadSettingInt(SettingShowSplash);

    // The splash bitmap lives until the process ends, like the side panel's.
    if (ShowSplash != 0 && RunStartupSplash(LoadWorkspaceBitmap(SPLASH_BITMAP_FILE_NAME)) == 0) {
        FailOnDamagedPackage();
    }

    BackgroundWindow = CreateBackgroundWindow();
    // The "RICHEDIT" class of the licence and guide pages.
    RichEditLibrary = LoadSystemLibrary("RICHED32.DLL");
    WizardWindow = OpenStartupWizard(BackgroundWindow);

    ShowWindow(BackgroundWindow, ShowBGW != 0 ? SW_SHOWMAXIMIZED : SW_SHOWMINIMIZED);
    if (WizardWindow != NULL) {
        ShowWindow(WizardWindow, SW_SHOWNORMAL);
    }
    UpdateWindow(BackgroundWindow);
    return RunMessageLoop();
}
