// The presentation windows: the full-screen background window with its About
// box, and the splash window.
#pragma once
#include <windows.h>

// Registers the background window's class, creates the hidden, maximized
// window with WindowTitle as caption, and appends the About command (330,
// text 210) to its system menu. Returns the window.
HWND CreateBackgroundWindow(void);
LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Posted by the background window to itself when its close question is
// answered Yes (wParam, lParam 0): destroys it, which ends the program. The
// question may come from a wizard page's cancel notification, and the sheet
// that the window owns must outlive that notification.
#define WM_END_BACKGROUND (WM_APP + 2)

INT_PTR CALLBACK AboutBox(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Draws the bitmap at its own size with its top left corner at x, y; nothing
// without a bitmap.
void DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap);

// Shows the bitmap while work runs once; returns work's result (0 without work).
int RunSplash(HBITMAP bitmap, int (*work)(void));
LRESULT CALLBACK SplashWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
