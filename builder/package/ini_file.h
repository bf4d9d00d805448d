// An INI file read by the rules of the platform's profile-string services, as
// the applier reads Update.ini and Language.ini: section and key names match
// without regard to case, the first of equal names wins, a value loses the
// blanks around it and one pair of enclosing quotation marks.
#pragma once
#include "base/ascii_case.h"

#include <optional>
#include <string>
#include <vector>

struct IniKey {
    std::string name;
    std::string value;
    int line = 0;
};

struct IniSection {
    std::string name;
    int line = 0;
    std::vector<IniKey> keys;
};

struct IniFile {
    std::vector<IniSection> sections;

    const IniSection* Section(const std::string& name) const;
    // The value the applier would read; nothing when the key is missing.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // The number the applier would read: the one the value begins with, 0
    // when it begins with none, `missing` when the key is missing.
    int Integer(const std::string& section, const std::string& key, int missing) const;
    // The line of that key, 0 when missing.
    int Line(const std::string& section, const std::string& key) const;
};

IniFile ParseIni(const std::string& text);

bool EqualIgnoringCase(const std::string& a, const std::string& b);
