/*
 * Reads INI text into sections and keys in file order, keeping the line number of each, and looks
 * values up by section and key name without regard to case. ParseIni builds the IniFile once.
 * Value, Integer and Line then search it through FindKey, which takes the first section with a
 * matching name and the first matching key within it, so later duplicates are kept but never
 * found.
 */
#include "package/ini_file.h"

#include <cstdlib>

namespace {

// Carriage returns count as blanks, so a file with CRLF endings loses its CRs: " a=b\r" becomes
// "a=b", and an all-blank line becomes empty.
std::string Trimmed(const std::string& text) {
    const char* blanks = " \t\r";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos)
        return "";
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

const IniKey* FindKey(const IniFile& ini, const std::string& section, const std::string& key) {
    const IniSection* found = ini.Section(section);
    if (!found)
        return nullptr;
    for (const IniKey& k : found->keys)
        if (EqualIgnoringCase(k.name, key))
            return &k;
    return nullptr;
}

} // namespace

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
    return ToLower(a) == ToLower(b);
}

const IniSection* IniFile::Section(const std::string& name) const {
    for (const IniSection& s : sections)
        if (EqualIgnoringCase(s.name, name))
            return &s;
    return nullptr;
}

std::optional<std::string> IniFile::Value(const std::string& section,
                                          const std::string& key) const {
    const IniKey* k = FindKey(*this, section, key);
    if (!k)
        return std::nullopt;
    return k->value;
}

int IniFile::Integer(const std::string& section, const std::string& key, int missing) const {
    const IniKey* k = FindKey(*this, section, key);
    return k ? std::atoi(k->value.c_str()) : missing;
}

int IniFile::Line(const std::string& section, const std::string& key) const {
    const IniKey* k = FindKey(*this, section, key);
    return k ? k->line : 0;
}

IniFile ParseIni(const std::string& text) {
    IniFile ini;
    size_t start = 0;
    int lineNumber = 0;
    // Less-or-equal so that a last line without a newline is still read; text ending in a newline
    // yields one more, empty line, which is skipped.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = Trimmed(text.substr(start, end - start));
        ++lineNumber;
        start = end + 1;
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // The name is what lies between '[' and the first ']', trimmed, or the rest of the
            // line when there is no ']': "[ $0409 ]x" gives "$0409".
            size_t close = line.find(']');
            ini.sections.push_back(
                {Trimmed(
                     line.substr(1, close == std::string::npos ? std::string::npos : close - 1)),
                 lineNumber,
                 {}});
            continue;
        }
        // Keys before the first section belong to none the applier reads.
        if (ini.sections.empty())
            continue;
        // A line without '=' still becomes a key, named by the whole trimmed line, with an empty
        // value.
        size_t equals = line.find('=');
        IniKey key;
        key.line = lineNumber;
        key.name = Trimmed(line.substr(0, equals));
        if (equals != std::string::npos) {
            key.value = Trimmed(line.substr(equals + 1));
            if (key.value.size() >= 2 && key.value.front() == '"' && key.value.back() == '"')
                key.value = key.value.substr(1, key.value.size() - 2);
        }
        ini.sections.back().keys.push_back(key);
    }
    return ini;
}
