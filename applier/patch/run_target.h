// Where the running update works: the destination folder and the window that
// names the entry at work. UpdateWorker sets them when a run starts; the
// entries and the staged files are read against them.
#pragma once
#include <windows.h>

extern char RunDestination[MAX_PATH];
extern HWND RunStatusWindow;
