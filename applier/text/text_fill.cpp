#include "text/text_fill.h"

#include <string.h>

int ReplaceAll(char* text, int room, const char* search, const char* replacement) {
    int searchLength = (int)strlen(search);
    int replacementLength = (int)strlen(replacement);
    // Both would find the same place again for ever.
    if (searchLength == 0 || strcmp(search, replacement) == 0) {
        return 1;
    }
    for (;;) {
        char* found = strstr(text, search);
        if (found == NULL) {
            return 1;
        }
        int length = (int)strlen(text);
        if (length + replacementLength - searchLength + 1 > room) {
            return 0;
        }
        // The tail moves in place, so no scratch copy (and no failure to get one) is needed.
        char* tail = found + searchLength;
        memmove(found + replacementLength, tail, (size_t)(length - (tail - text) + 1));
        memcpy(found, replacement, (size_t)replacementLength);
    }
}

void FormatWindowTitle(const char* format, const char* name, char* title, int room) {
    int used = 0;
    int nameUsed = 0;
    if (room < 1) {
        return;
    }
    // Only the one "%s" is defined for this text; a translation's other
    // directives would read arguments that do not exist, so they stay text.
    for (const char* c = format; *c && used < room - 1; ++c) {
        if (c[0] == '%' && c[1] == 's' && !nameUsed) {
            for (const char* n = name; *n && used < room - 1; ++n) {
                title[used++] = *n;
            }
            nameUsed = 1;
            ++c;
        } else if (c[0] == '%' && c[1] == '%') {
            title[used++] = '%';
            ++c;
        } else {
            title[used++] = *c;
        }
    }
    title[used] = 0;
}

static int IsAppNamePlaceholder(const char* text, size_t at, size_t length) {
    return text[at] == '%' && at + 1 < length && text[at + 1] == 'p';
}

size_t CountAppNamePlaceholders(const char* text, size_t length) {
    size_t count = 0;
    for (size_t i = 0; i < length; ++i) {
        if (IsAppNamePlaceholder(text, i, length)) {
            ++count;
            ++i;
        }
    }
    return count;
}

size_t FillAppNameText(const char* text, size_t length, const char* name, char* filled) {
    size_t nameLength = strlen(name);
    size_t out = 0;
    for (size_t i = 0; i < length; ++i) {
        if (IsAppNamePlaceholder(text, i, length)) {
            memcpy(filled + out, name, nameLength);
            out += nameLength;
            ++i;
        } else {
            filled[out++] = text[i];
        }
    }
    filled[out] = 0;
    return out;
}
