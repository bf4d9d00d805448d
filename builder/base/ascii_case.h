// Paths compared as Windows compares them: letters without regard to case.
// Only ASCII letters fold; the patch data's names are in the ANSI code page,
// and the builder does not guess which.
#pragma once
#include <string>

inline std::string AsciiLowercase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
