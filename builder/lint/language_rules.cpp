// Language.ini: sections the applier can choose and keys it can look up; the
// texts themselves are the translation rules' (translation_rules.cpp).
#include "format/file_names.h"
#include "format/language_table.h"
#include "package/ini_file.h"
#include "lint/lint.h"

#include <algorithm>

namespace {

std::string Where(int line) {
    return std::string(LANGUAGE_FILE_NAME) + ":" + std::to_string(line);
}

// "$" and the language identifier as the applier formats it: "$%04X".
bool IsLanguageSection(const std::string& name) {
    return name.size() == 5 && name[0] == LANGUAGE_SECTION_MARK[0] &&
           std::all_of(name.begin() + 1, name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); });
}

// "ID" and a decimal number without leading zeros, as the applier builds
// its keys ("%s%d"); a control number may be negative.
bool IsTextKey(const std::string& name) {
    if (name.size() < 3 || ToLower(name.substr(0, 2)) != ToLower(LANGUAGE_KEY_PREFIX))
        return false;
    std::string number = name.substr(name[2] == '-' ? 3 : 2);
    if (number.empty() || (number[0] == '0' && number.size() > 1))
        return false;
    return std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

void LintLanguageTable(const std::vector<AttachmentFile>& packageFiles, Findings& findings) {
    const AttachmentFile* file = FindPackageFile(packageFiles, LANGUAGE_FILE_NAME);
    if (!file)
        return; // the built-in English texts
    const IniFile ini = ParseIni(std::string(file->content.begin(), file->content.end()));
    for (const IniSection& section : ini.sections) {
        if (!IsLanguageSection(section.name))
            AddFinding(findings, Severity::Warning, "language-section", Where(section.line),
                       "[" + section.name +
                           "] is not '$' and four upper-case hex digits (such as $0407); the "
                           "applier never reads it");
        for (const IniKey& key : section.keys) {
            if (!IsTextKey(key.name))
                AddFinding(findings, Severity::Warning, "language-key", Where(key.line),
                           "[" + section.name + "] " + key.name +
                               " is not 'ID' and a number (such as ID203); the applier never "
                               "reads it");
        }
    }
}
