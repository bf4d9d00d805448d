// Update.ini: the keys the applier reads, their types, the main file, the
// mutexes and the backup folder.
#include "format/file_names.h"
#include "format/patch_data.h"
#include "format/run_names.h"
#include "format/settings_keys.h"
#include "package/ini_file.h"
#include "lint/lint.h"

#include <algorithm>
#include <cctype>

namespace {

// The keys of the applier's table, as lint names them.
struct KnownKey {
    const char* section;
    const char* key;
    // True when the setting has no text default, which lint takes to mean the applier reads it as
    // a number.
    bool number;
};

// One entry per setting index, from 0 to SettingKeyCount - 1, in table order; it is rebuilt on
// each call.
std::vector<KnownKey> KnownKeys() {
    std::vector<KnownKey> keys;
    for (int k = 0; k < SettingKeyCount; ++k) {
        const SettingName* name = SettingNameOf(k);
        keys.push_back({name->section, name->key, name->textDefault == nullptr});
    }
    return keys;
}

// Looks a setting up by its index through the section and key names of the table, so the INI
// spelling lives only in SettingNameOf.
std::optional<std::string> ValueOf(const IniFile& ini, int key) {
    return ini.Value(SettingNameOf(key)->section, SettingNameOf(key)->key);
}

int LineOf(const IniFile& ini, int key) {
    return ini.Line(SettingNameOf(key)->section, SettingNameOf(key)->key);
}

// Letters to change, add or drop to turn a into b, ignoring case.
size_t EditDistance(const std::string& a, const std::string& b) {
    // Single-row dynamic programming: row[j] holds the distance from the first i letters of a to
    // the first j letters of b. diagonal carries the previous row's value at j - 1. Example:
    // "Silense" and "Silence" give 1, and "AppNam" and "AppName" give 1.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t above = row[j];
            bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                        std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool IsDecimal(const std::string& value) {
    // An optional sign followed by at least one digit: "+5" and "-12" pass, while "", "-", " 5"
    // and "12a" fail.
    size_t i = (!value.empty() && (value[0] == '-' || value[0] == '+')) ? 1 : 0;
    if (i >= value.size())
        return false;
    return std::all_of(value.begin() + static_cast<long>(i), value.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

std::string Where(int line) {
    // A line of 0 or less means no line is known, so only the file name is given.
    return std::string(SETTINGS_FILE_NAME) + (line > 0 ? ":" + std::to_string(line) : "");
}

void CheckKeys(const IniFile& ini, Findings& findings) {
    const std::vector<KnownKey> knownKeys = KnownKeys();
    for (const IniSection& section : ini.sections) {
        bool knownSection = false;
        // Section names are compared without regard to letter case, as key names are below.
        for (const KnownKey& known : knownKeys)
            knownSection = knownSection || EqualIgnoringCase(known.section, section.name);
        // Other sections are the publisher's own; the applier reads none.
        if (!knownSection)
            continue;
        for (const IniKey& key : section.keys) {
            const KnownKey* match = nullptr;
            const KnownKey* nearest = nullptr;
            // Only distances 0 to 2 give a hint. Because the test is a strict <, a tie keeps the
            // earlier key in table order.
            size_t nearestDistance = 3; // further than this is no typo
            for (const KnownKey& known : knownKeys) {
                if (!EqualIgnoringCase(known.section, section.name))
                    continue;
                // An exact match ignoring case also has distance 0 and becomes nearest, but the
                // hint is used only when there is no match.
                if (EqualIgnoringCase(known.key, key.name))
                    match = &known;
                size_t d = EditDistance(known.key, key.name);
                if (d < nearestDistance) {
                    nearestDistance = d;
                    nearest = &known;
                }
            }
            if (!match) {
                std::string hint =
                    nearest ? std::string("; did you mean ") + nearest->key + "?" : "";
                AddFinding(findings, Severity::Warning, "unknown-key", Where(key.line),
                           "[" + section.name + "] " + key.name +
                               " is not a key the applier reads" + hint);
                continue;
            }
            // The message shows what std::atoi makes of the value: "12x" reads as 12, and "x"
            // reads as 0.
            if (match->number && !IsDecimal(key.value))
                AddFinding(findings, Severity::Warning, "not-a-number", Where(key.line),
                           "[" + section.name + "] " + key.name + " = '" + key.value +
                               "' is not a number; the applier reads the digits it begins "
                               "with, here " +
                               std::to_string(std::atoi(key.value.c_str())));
        }
    }
}

// A drive or a share. One leading backslash is no root: the applier appends
// the value to the destination folder, as it does a patch path.
bool IsAbsolute(const std::string& path) {
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    // "C:foo" counts as absolute through its colon, as do "\\server" and "//x"; "\bin" does not.
    return (path.size() >= 2 && path[1] == ':') ||
           (path.size() >= 2 && separator(path[0]) && separator(path[1]));
}

// Turns "bin/App.exe" into "\bin\app.exe", the form a lowered TreeFile::relativePath takes, so the
// two can be compared.
std::string AsRelativeKey(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty() || path[0] != '\\')
        path.insert(path.begin(), '\\');
    return ToLower(path);
}

void CheckMainFile(const IniFile& ini, const std::vector<TreeFile>& newFiles, Findings& findings) {
    std::optional<std::string> value = ValueOf(ini, SettingMainFile);
    std::string where = Where(LineOf(ini, SettingMainFile));
    // A missing key and an empty value give the same error, and the checks below are skipped.
    if (!value || value->empty()) {
        AddFinding(findings, Severity::Error, "main-file", where,
                   "[App] MainFile is not given; the applier would refuse every folder");
        return;
    }
    const std::string& main = *value;
    // The path must be neither absolute nor leave the folder; on either failure the presence check
    // is skipped, so only one main-file error is raised.
    if (IsAbsolute(main) || !IsContainedRelativePath(main.c_str())) {
        AddFinding(findings, Severity::Error, "main-file", where,
                   "[App] MainFile '" + main +
                       "' is not a relative path inside the program's folder; the applier "
                       "would refuse every folder");
        return;
    }
    const std::string key = AsRelativeKey(main);
    bool present = std::any_of(newFiles.begin(), newFiles.end(),
                               [&](const TreeFile& f) { return ToLower(f.relativePath) == key; });
    if (!present)
        AddFinding(findings, Severity::Error, "main-file", where,
                   "[App] MainFile '" + main + "' is not in the new folder");
}

void CheckMutexes(const IniFile& ini, Findings& findings) {
    std::string applier = ValueOf(ini, SettingApplierMutex).value_or("");
    std::string target = ValueOf(ini, SettingTargetMutex).value_or("");
    // Two empty values raise no finding, since an empty value means no check.
    if (!applier.empty() && applier == target)
        AddFinding(findings, Severity::Error, "mutex-same", Where(LineOf(ini, SettingTargetMutex)),
                   "[App] TargetMutex is the ApplierMutex '" + applier +
                       "'; the applier would find its own mutex and stop at once");
}

void CheckBackupDirectory(const IniFile& ini, Findings& findings) {
    std::optional<std::string> value = ValueOf(ini, SettingBackupDirectory);
    if (!value)
        return; // the default
    std::string name = *value;
    // One trailing backslash is how folders are often written; the applier allows it.
    if (name.size() > 1 && (name.back() == '\\' || name.back() == '/') &&
        name[name.size() - 2] != '\\' && name[name.size() - 2] != '/')
        name.pop_back();
    std::string problem;
    // The checks run in order and the first that fails is reported. The message quotes the value
    // as written, not the trimmed name.
    if (name.empty())
        problem = "is empty";
    else if (IsAbsolute(name))
        problem = "is not relative to the destination folder";
    else if (!IsContainedRelativePath(name.c_str()))
        problem = "leaves the destination folder";
    else if (IsStagingFolderName(name.c_str()))
        problem = "names a staging folder of a run";
    if (!problem.empty())
        AddFinding(findings, Severity::Warning, "backup-directory",
                   Where(LineOf(ini, SettingBackupDirectory)),
                   "[Path] BackupDirectory '" + *value + "' " + problem +
                       "; the applier uses " DEFAULT_BACKUP_DIRECTORY " instead");
}

} // namespace

void LintSettings(const std::vector<AttachmentFile>& packageFiles,
                  const std::vector<TreeFile>& newFiles, Findings& findings) {
    const AttachmentFile* file = FindPackageFile(packageFiles, SETTINGS_FILE_NAME);
    // Without the settings file, one main-file error is raised and none of the other settings
    // rules run.
    if (!file) {
        AddFinding(findings, Severity::Error, "main-file", SETTINGS_FILE_NAME,
                   "the package folder has no " SETTINGS_FILE_NAME
                   "; without its MainFile the applier would refuse every folder");
        return;
    }
    const IniFile ini = ParseIni(std::string(file->content.begin(), file->content.end()));
    // Each check reads the same parsed file independently, so their order only sets the order of
    // the findings.
    CheckKeys(ini, findings);
    CheckMainFile(ini, newFiles, findings);
    CheckMutexes(ini, findings);
    CheckBackupDirectory(ini, findings);
}
