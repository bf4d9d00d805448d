// Drawing a bitmap at its own size: the splash window's picture and the
// wizard's side panel.
#include "windows/presentation.h"

void DrawBitmap(HDC dc, int x, int y, HBITMAP bitmap) {
    BITMAP description;
    if (bitmap == NULL || GetObjectA(bitmap, sizeof description, &description) == 0)
        return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, description.bmWidth, description.bmHeight, memory, 0, 0, SRCCOPY);
    // Deselected, so that the owner can keep using and finally delete it.
    SelectObject(memory, previous);
    DeleteDC(memory);
}
