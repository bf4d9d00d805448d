/*
 * Texts by number come from the built-in string table, and a value for the same number in the
 * language table's chosen section replaces the built-in one. Reads use the section that
 * ChooseLanguageSection writes into LanguageSection. TextMessageBox and SetTitleText build on
 * LoadText, while LocalizeControls looks up each child control by its id.
 */
#include "text/text.h"

#include "core/state.h"

enum { ControlTextRoom = 1024 };

// A value of the language table for key; empty when the file, the section
// or the key is missing. Returns the value's length as read.
static int ReadLanguageValue(int number, char* value, int room) {
    char key[LanguageKeyRoom];
    BuildLanguageKey(key, number);
    return (int)GetPrivateProfileStringA(LanguageSection, key, "", value, (DWORD)room,
                                         LanguageFile);
}

void ChooseLanguageSection(void) {
    wsprintfA(LanguageSection, LANGUAGE_SECTION_MARK "%04X", (unsigned)GetUserDefaultLangID());
}

int LoadText(UINT number, char* buffer, int room) {
    // LoadStringA with no room hands back a pointer, not a copy.
    if (room < 1) {
        return 0;
    }
    int length = LoadStringA(ProgramInstance, number, buffer, room);
    if (length == 0) {
        return 0;
    }
    // The language value gets the same room as the caller's buffer, so it is cut to the same
    // length. When the heap refuses, the built-in text stays in buffer.
    char* value = (char*)HeapAlloc(GetProcessHeap(), 0, (SIZE_T)room);
    if (value == NULL) {
        return length;
    }
    int valueLength = ReadLanguageValue((int)number, value, room);
    if (valueLength > 0) {
        TakeLanguageValue(buffer, room, value);
        length = valueLength;
    }
    HeapFree(GetProcessHeap(), 0, value);
    return length;
}

int TextMessageBox(HWND owner, UINT textNumber, UINT captionNumber, UINT style) {
    char text[1024];
    char caption[TextRoom];
    text[0] = caption[0] = 0;
    LoadText(textNumber, text, sizeof text);
    LoadText(captionNumber, caption, sizeof caption);
    return MessageBoxA(owner, text, caption, style);
}

void SetTitleText(HWND window, UINT number) {
    char text[256];
    if (LoadText(number, text, 255) != 0) {
        SetWindowTextA(window, text);
    }
}

BOOL CALLBACK LocalizeControl(HWND child, LPARAM) {
    char value[ControlTextRoom];
    // A control with no value in the table keeps its template's text and font.
    if (ReadLanguageValue((int)GetWindowLongA(child, GWL_ID), value, sizeof value) > 0) {
        UnescapeLanguageValue(value, sizeof value);
        SetWindowTextA(child, value);
        SendMessageA(child, WM_SETFONT, (WPARAM)GetStockObject(DEFAULT_GUI_FONT), 0);
    }
    return TRUE;
}

BOOL LocalizeControls(HWND window) {
    return EnumChildWindows(window, LocalizeControl, 0);
}
