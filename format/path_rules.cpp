#include "format/path_rules.h"

#include <string.h>

namespace {

char UpperAscii(char c) {
    return c >= 'a' && c <= 'z' ? (char)(c - 'a' + 'A') : c;
}

// A digit, or a superscript one, two or three of code page 1252 (and
// Latin-1): Windows takes COM and LPT with those as devices too.
int IsPortDigit(unsigned char c) {
    return (c >= '0' && c <= '9') || c == 0xB9 || c == 0xB2 || c == 0xB3;
}

} // namespace

int IsNameCharacter(unsigned char c) {
    return c >= 32 && strchr("\\/:<>\"|?*", c) == NULL;
}

int IsDeviceName(const char* name, size_t length) {
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    // The part before the first dot, without the blanks at its end.
    size_t base = 0;
    while (base < length && name[base] != '.')
        ++base;
    while (base > 0 && name[base - 1] == ' ')
        --base;
    char upper[8];
    if (base >= sizeof upper)
        return 0;
    for (size_t i = 0; i < base; ++i)
        upper[i] = UpperAscii(name[i]);
    upper[base] = 0;
    for (const char* device : devices)
        if (strcmp(upper, device) == 0)
            return 1;
    return base == 4 && (memcmp(upper, "COM", 3) == 0 || memcmp(upper, "LPT", 3) == 0) &&
           IsPortDigit((unsigned char)upper[3]);
}

int IsFaithfulName(const char* name, size_t length) {
    if (length == 0 || name[length - 1] == '.' || name[length - 1] == ' ')
        return 0;
    return !IsDeviceName(name, length);
}
