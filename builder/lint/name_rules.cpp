// The program's folders: names Windows cannot hold or the applier refuses,
// paths too long for a typical destination, files the patch data cannot
// carry or remove, and its limit of entries.
#include "format/package_format.h"
#include "format/patch_data.h"
#include "format/path_rules.h"
#include "package/ini_file.h"
#include "lint/lint.h"
#include "package/package_files.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// "C:\Program Files\" and a folder name of 40 characters: a relative path
// longer than this leaves no room for it in the applier's 260 characters.
const size_t TypicalDestinationLength = 17 + 40;
const size_t LongestPathWithZero = PathRoom;
// PathRoom minus the terminating zero and the 57 characters of the typical destination. With the
// 260 characters the comment above gives, that is 260 - 1 - 57 = 202.
const size_t LongestComfortablePath = LongestPathWithZero - 1 - TypicalDestinationLength;

// 2^32. Files of this size or more get file-too-large in both the new and the old folder rules.
const uint64_t FourGiB = uint64_t(1) << 32;

// Empty when Windows can hold the name and the applier accepts it.
std::string ComponentProblem(const std::string& name) {
    // "", ".", ".." and "..." all fail here, since find_first_not_of finds nothing in a name of
    // dots alone.
    if (name.empty() || name.find_first_not_of('.') == std::string::npos)
        return "is empty or only dots";
    // Read as unsigned char, so bytes of 128 and above (letters in UTF-8 or a code page) pass the
    // control-character test and are allowed.
    for (unsigned char c : name) {
        if (c < 32)
            return "holds a control character";
        if (c == '\\')
            return "holds a backslash, a folder separator on Windows";
        // std::strchr would also match the terminating zero, but a zero byte never reaches this
        // test because the c < 32 test above catches it first.
        if (std::strchr(":<>\"|?*", c))
            return std::string("holds '") + char(c) + "', which no Windows name may";
    }
    // The checks run in a fixed order, and the first one that fails is the one reported.
    if (name.back() == '.' || name.back() == ' ')
        return "ends with a dot or a blank, which Windows drops";
    if (!IsPlainFileName(name.c_str()))
        return "is a device name (CON, NUL, COM1...)";
    return "";
}

std::string PathProblem(const std::string& relativePath) {
    // Relative paths begin with a backslash, so each component is cut between backslashes from
    // index 1 on.
    size_t start = 1; // past the leading backslash
    // The loop ends when start passes size, after the last component. "\a\b.txt" is checked as "a"
    // and then "b.txt". A doubled or trailing backslash yields an empty component, which is
    // reported as empty.
    while (start <= relativePath.size()) {
        size_t end = relativePath.find('\\', start);
        if (end == std::string::npos)
            end = relativePath.size();
        std::string component = relativePath.substr(start, end - start);
        std::string problem = ComponentProblem(component);
        if (!problem.empty())
            return "'" + component + "' " + problem;
        start = end + 1;
    }
    return "";
}

} // namespace

void LintTreeNames(const std::vector<TreeFile>& newFiles, Findings& findings) {
    // Keyed by the lowered path, so the first file of each spelling stays in the map and every
    // later spelling is reported against it.
    std::map<std::string, const TreeFile*> byKey;
    for (const TreeFile& file : newFiles) {
        const std::string where = "new folder: " + file.relativePath.substr(1);
        // The relative path cannot show such a name: its backslash reads as
        // a separator there.
        if (file.backslashInName)
            AddFinding(findings, Severity::Error, "bad-name", where,
                       "a name holds a backslash, which Windows takes for a folder "
                       "separator; the build cannot carry the file");
        // Skipped for a name holding a backslash, so that file is reported once for that cause
        // rather than once per mis-cut component.
        std::string problem = file.backslashInName ? "" : PathProblem(file.relativePath);
        if (!problem.empty())
            AddFinding(findings, Severity::Error, "bad-name", where,
                       problem + "; the applier would refuse the update");
        // emplace never replaces an entry; on a clash, it points at the file that was already
        // there.
        auto [it, added] = byKey.emplace(ToLower(file.relativePath), &file);
        if (!added)
            AddFinding(findings, Severity::Error, "case-clash", where,
                       "differs from " + it->second->relativePath.substr(1) +
                           " only in letter case; Windows holds one file for both");
        if (file.relativePath.size() > LongestComfortablePath)
            AddFinding(findings, Severity::Warning, "long-path", where,
                       "the path is " + std::to_string(file.relativePath.size()) +
                           " characters; below a destination such as C:\\Program Files\\ and "
                           "a folder of 40 characters it passes the 260 Windows allows");
        if (file.size >= FourGiB)
            AddFinding(findings, Severity::Error, "file-too-large", where,
                       "is 4 GiB or larger; the patch data holds smaller files only");
    }
}

void LintOldTree(const std::string& oldFolder, const std::vector<TreeFile>& oldFiles,
                 const std::vector<TreeFile>& newFiles, Findings& findings) {
    std::map<std::string, const TreeFile*> newByKey;
    for (const TreeFile& file : newFiles)
        newByKey.emplace(ToLower(file.relativePath), &file);
    // Old files are paired with new ones by lowered relative path.
    for (const TreeFile& file : oldFiles) {
        const std::string where = oldFolder + ": " + file.relativePath.substr(1);
        auto match = newByKey.find(ToLower(file.relativePath));
        if (match == newByKey.end())
            AddFinding(findings, Severity::Warning, "only-in-old", where,
                       "is only in the old folder; the update cannot remove it");
        else if (file.size >= FourGiB)
            AddFinding(findings, Severity::Error, "file-too-large", where,
                       "is 4 GiB or larger; the patch data can patch smaller files only");
    }
}

void LintEntryCount(const std::vector<TreeFile>& newFiles,
                    const std::vector<std::vector<TreeFile>>& oldTrees, Findings& findings) {
    // Unchanged files make no entry; compare only when the count could matter.
    if (newFiles.size() <= PatchCountMask)
        return;
    // Each old folder is counted on its own and can raise its own finding.
    for (const std::vector<TreeFile>& oldFiles : oldTrees) {
        std::map<std::string, const TreeFile*> oldByKey;
        for (const TreeFile& file : oldFiles)
            oldByKey.emplace(ToLower(file.relativePath), &file);
        size_t entries = 0;
        for (const TreeFile& file : newFiles) {
            auto old = oldByKey.find(ToLower(file.relativePath));
            // A new file makes an entry when it has no old file of the same lowered path, a
            // different size, or different contents. Because || short-circuits, contents are
            // compared only when the sizes match.
            if (old == oldByKey.end() || old->second->size != file.size ||
                !SameFileContents(old->second->hostPath, file.hostPath))
                ++entries;
        }
        if (entries > PatchCountMask)
            AddFinding(findings, Severity::Error, "too-many-entries", "new folder",
                       std::to_string(entries) +
                           " changed and new files; the patch data holds at most " +
                           std::to_string(PatchCountMask) + " entries");
    }
}
