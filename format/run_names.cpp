/*
 * Recognises the run's temporary names: IsTemporaryName skips leading separators, matches the
 * three-letter prefix in any case, counts hexadecimal digits, then needs ".tmp" ending the
 * component; IsStagingFolderName applies it with the staging prefix.
 */
#include "format/run_names.h"

namespace {

char FoldAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

int IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 1 when text begins with the length characters of word, in any letter case.
int BeginsWith(const char* text, const char* word, int length) {
    for (int i = 0; i < length; ++i)
        if (text[i] == 0 || FoldAscii(text[i]) != FoldAscii(word[i]))
            return 0;
    return 1;
}

} // namespace

int IsTemporaryName(const char* name, const char* prefix) {
    while (*name == '\\' || *name == '/')
        ++name;
    if (!BeginsWith(name, prefix, 3))
        return 0;
    const char* p = name + 3;
    int digits = 0;
    // Counting stops at five, so a fifth digit is refused below: "BAK12345.tmp" gives 0.
    while (IsHexDigit(*p) && digits < 5) {
        ++p;
        ++digits;
    }
    if (digits < 1 || digits > 4 || !BeginsWith(p, ".tmp", 4))
        return 0;
    return p[4] == 0 || p[4] == '\\' || p[4] == '/';
}

int IsStagingFolderName(const char* name) {
    return IsTemporaryName(name, STAGING_FOLDER_PREFIX);
}
