// Names compared as Windows compares them: letters without regard to case.
// Only ASCII letters fold; the patch data's names and the INI files are in
// the ANSI code page, and the builder does not guess which. The one fold of
// the builder: the tree listing, the diff's paths and entry order, the INI
// reader and the checks on names all go by it.
#pragma once
#include <string>

inline std::string ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}
