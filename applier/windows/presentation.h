// The presentation windows: the full-screen background window with its About
// box, and the splash window.
#pragma once
#include <windows.h>

LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posted by the background window to itself when its close question is
// answered Yes (wParam, lParam 0): destroys it, which ends the program. The
// question may come from a wizard page's cancel notification, and the sheet
// that the window owns must outlive that notification.
#define WM_END_BACKGROUND (WM_APP + 2)

INT_PTR CALLBACK AboutBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Shows the bitmap while work runs once; returns work's result (0 without work).
int RunSplash(HBITMAP bitmap, int (*work)(void));
LRESULT CALLBACK SplashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
