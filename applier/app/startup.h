// The entry point's helpers: the workspace, the mutex rules, the exit
// routine and the splash's work routine.
// WinMain (app/main.cpp) calls them in the order of its steps.
#pragma once
#include <windows.h>

#include "core/end_program.h"
#include "package/extract_patch_data.h"

// Runs once on every orderly end of the process: frees the rich edit library
// and deletes the workspace, but only a workspace that start-up made.
void ExitCleanup(void);

// Fills TempFolder, makes a new folder ZEL*.tmp there (WorkspacePath,
// WorkspaceMade; the administrators' own in an elevated run, and held open
// against a rename: app/workspace_access.h) and makes it the current directory. Without a workspace the
// package would be unpacked into whatever folder the exe was started from,
// so a failure here is fatal: the system's reason is shown with caption 200
// and 0 is returned (the caller ends the program; a folder already made is
// removed by the exit routine).
int MakeWorkspace(void);
// SettingsFile and LanguageFile: the workspace with Update.ini and Language.ini.
void SetPackageFilePaths(void);

// [App] ApplierMutex: another applier of this package holds it, so this one
// ends at once and silently. The mutex stays open until the process ends.
void ApplyApplierMutexRule(void);
// [App] TargetMutex: the program to be updated runs, so text 219 is shown
// and the program ends.
void ApplyTargetMutexRule(void);

// A bitmap file of the workspace at its own size; null when missing or unreadable.
HBITMAP LoadWorkspaceBitmap(const char* fileName);

// Runs the message loop, offering every message to the wizard first, and
// returns the exit code of WM_QUIT.
int RunMessageLoop(void);

// The two start-up steps that the wizard and the splash window provide
// (app/startup_windows.cpp): show the splash while the patch data is
// unpacked (returns ExtractPatchData's result), and create the wizard owned
// by the background window, centred on it (returns null when there is none).
int RunStartupSplash(HBITMAP splashBitmap);
HWND OpenStartupWizard(HWND backgroundWindow);
