// The full-screen background window: a blue-to-black gradient with the
// window title as a shadowed heading, the author's copyright line and the
// credit line. It owns every later window; its destruction ends the program.
#include "core/state.h"
#include "format/window_names.h"
#include "resource.h"
#include "text/text.h"
#include "windows/presentation.h"

// Not translated: it names the product, which keeps its name in every language.
static const char CreditLine[] =
    "Update package built with Tarvelion Updater. See the Tarvelion Updater web site for details.";

// The gradient has 255 bands. Band i is blue i, running from 255 at the top down to 1 at the
// bottom.
enum { GradientLines = 255, HeadingX = 13, HeadingY = 13, ShadowOffset = 4, RightMargin = 10 };
enum { CopyrightBottomSpace = 26, CreditBottomSpace = 10 };

static unsigned ClientWidth, ClientHeight;
static HFONT HeadingFont, FooterFont;
static int FontsMade;

static void CreateFonts(void) {
    HeadingFont = CreateFontA(-34, 0, 0, 0, FW_BOLD, TRUE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0,
                              VARIABLE_PITCH | FF_SWISS, "Times New Roman");
    FooterFont = CreateFontA(14, 0, 0, 0, FW_DONTCARE, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0,
                             0, VARIABLE_PITCH | FF_SWISS, "Tahoma");
}

static void PaintGradient(HDC dc) {
    // Each pen is one pixel thicker than a band's height, so neighbouring bands overlap and leave
    // no gap. For a 768-pixel client, 768 / 255 + 1 = 4; band i = 1 then lies at y = 254 * 768 /
    // 255 = 764.
    int penWidth = (int)(ClientHeight / GradientLines + 1);
    HGDIOBJ originalPen = NULL;
    for (unsigned i = GradientLines; i >= 1; --i) {
        int y = (int)((GradientLines - i) * ClientHeight / GradientLines);
        HPEN pen = CreatePen(PS_SOLID, penWidth, RGB(0, 0, 255 * i / 255));
        HGDIOBJ previous = SelectObject(dc, pen);
        // The first pen replaced is the context's own, which must stay.
        if (originalPen == NULL) {
            originalPen = previous;
        } else {
            // Any later pen replaced here is the one made in the previous pass, so it is deleted
            // once it is out of the context.
            DeleteObject(previous);
        }
        MoveToEx(dc, -1, y, NULL);
        LineTo(dc, (int)ClientWidth, y);
    }
    // Putting the original pen back hands out the last band's pen, which is deleted.
    DeleteObject(SelectObject(dc, originalPen));
}

// Draws text right-aligned RightMargin from the right edge, its bottom
// bottomSpace above the bottom edge.
static void DrawFooterLine(HDC dc, const char* text, int bottomSpace) {
    SIZE size;
    int length = lstrlenA(text);
    // When the extent cannot be measured, the size falls back to zero, and the text then starts
    // RightMargin from the right edge.
    if (!GetTextExtentPoint32A(dc, text, length, &size)) {
        size.cx = size.cy = 0;
    }
    TextOutA(dc, (int)ClientWidth - size.cx - RightMargin,
             (int)ClientHeight - size.cy - bottomSpace, text, length);
}

static void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    PaintGradient(dc);

    // With a transparent background the gradient shows between the letters. The heading is drawn
    // in black ShadowOffset pixels down and right, then in white at its place, which gives the
    // shadow.
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previousFont = SelectObject(dc, HeadingFont);
    int titleLength = lstrlenA(WindowTitle);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOutA(dc, HeadingX + ShadowOffset, HeadingY + ShadowOffset, WindowTitle, titleLength);
    SetTextColor(dc, RGB(255, 255, 255));
    TextOutA(dc, HeadingX, HeadingY, WindowTitle, titleLength);

    SelectObject(dc, FooterFont);
    DrawFooterLine(dc, CopyrightLine, CopyrightBottomSpace);
    SetTextColor(dc, RGB(255, 255, 0));
    DrawFooterLine(dc, CreditLine, CreditBottomSpace);

    SelectObject(dc, previousFont);
    EndPaint(window, &paint);
}

LRESULT CALLBACK BackgroundWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The fonts are made once, on the first message of any kind, so they exist before the first
    // paint.
    if (!FontsMade) {
        FontsMade = 1;
        CreateFonts();
    }
    switch (message) {
    case WM_CREATE:
        LocalizeControls(window);
        return 0;
    case WM_SIZE:
        // The client size is kept for painting. Because the class redraws on any resize, the
        // gradient is spread over the new height.
        ClientWidth = LOWORD(lParam);
        ClientHeight = HIWORD(lParam);
        return 0;
    case WM_ERASEBKGND:
        // Nothing is erased, because Paint covers the whole client area with the gradient.
        return 0;
    case WM_PAINT:
        Paint(window);
        return 0;
    case WM_CLOSE:
        // Not destroyed here: a wizard page asks this from inside the sheet's
        // cancel handling, which goes on using the sheet after the answer.
        if (TextMessageBox(window, IDS_CONFIRM_QUIT, IDS_CAPTION, MB_ICONQUESTION | MB_YESNO) ==
            IDYES) {
            PostMessageA(window, WM_END_BACKGROUND, 0, 0);
        }
        return 0;
    case WM_END_BACKGROUND:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        // Ending the message loop here is what ends the program once the window is gone.
        PostQuitMessage(0);
        return 0;
    case WM_SYSCOMMAND:
        if (LOWORD(wParam) == IDM_ABOUT) {
            DialogBoxParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_ABOUT), window, AboutBox, 0);
            return 0;
        }
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND CreateBackgroundWindow(void) {
    WNDCLASSA windowClass;
    ZeroMemory(&windowClass, sizeof windowClass);
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = BackgroundWindowProc;
    windowClass.hInstance = ProgramInstance;
    windowClass.hIcon = LoadIconA(ProgramInstance, MAKEINTRESOURCEA(IDI_APPLIER));
    windowClass.hCursor = LoadCursorA(NULL, (LPCSTR)IDC_ARROW);
    windowClass.lpszClassName = BACKGROUND_WINDOW_CLASS;
    RegisterClassA(&windowClass);

    // WS_MAXIMIZE without WS_VISIBLE creates the window maximized but hidden.
    HWND window = CreateWindowExA(0, BACKGROUND_WINDOW_CLASS, WindowTitle,
                                  WS_OVERLAPPEDWINDOW | WS_MAXIMIZE, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, CW_USEDEFAULT, NULL, NULL, ProgramInstance, NULL);

    char about[100];
    about[0] = 0;
    // When text 210 is missing, about stays empty and the menu item has no text.
    LoadText(IDS_ABOUT_MENU, about, sizeof about);
    HMENU systemMenu = GetSystemMenu(window, FALSE);
    AppendMenuA(systemMenu, MF_SEPARATOR, 0, NULL);
    AppendMenuA(systemMenu, MF_STRING, IDM_ABOUT, about);
    return window;
}
