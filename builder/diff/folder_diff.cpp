#include "diff/folder_diff.h"

#include "base/ascii_case.h"
#include "diff/base_choice.h"
#include "diff/entry_body.h"
#include "diff/entry_order.h"
#include "diff/matcher.h"
#include "diff/parallel_for.h"
#include "format/path_rules.h"
#include "diff/tree_listing.h"
#include "diff/windowed_entry.h"
#include "diff/windowed_match.h"
#include "package/package_files.h"
#include "format/byte_order.h"
#include "format/crc32.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

// The applier joins the destination folder and the relative path in a buffer
// of PathRoom characters; a path this long leaves no room for any folder.
const size_t LongestRelativePath = PathRoom - 2;

std::string LastComponent(const std::string& relativePath) {
    return relativePath.substr(relativePath.rfind('\\') + 1);
}

// "bin/App.exe", "\bin\App.exe" and "bin\App.exe" all name "\bin\App.exe".
std::string AsRelativePath(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    if (name.empty() || name[0] != '\\')
        name.insert(name.begin(), '\\');
    return name;
}

struct MainFileRule {
    std::string wanted; // lowercase; a whole relative path or a file name
    bool wholePath = false;

    explicit MainFileRule(const std::string& mainFile) {
        wholePath = mainFile.find_first_of("\\/") != std::string::npos;
        wanted = ToLower(wholePath ? AsRelativePath(mainFile) : mainFile);
    }
    bool Matches(const std::string& relativePath) const {
        if (wanted.empty())
            return false;
        return ToLower(wholePath ? relativePath : LastComponent(relativePath)) == wanted;
    }
};

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Throws for a file whose name the patch data cannot carry to Windows.
void CheckCarried(const TreeFile& file) {
    if (file.backslashInName)
        throw std::runtime_error(Quoted(file.hostPath) +
                                 ": a backslash in a name cannot be carried to Windows");
    if (file.relativePath.size() > LongestRelativePath)
        throw std::runtime_error(Quoted(file.hostPath) + ": the relative path is longer than " +
                                 std::to_string(LongestRelativePath) + " characters");
}

bool HasNonAscii(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

std::vector<PatchOp> ToPatchOps(const std::vector<MatchOp>& matches, const PackageBytes& newBytes) {
    std::vector<PatchOp> ops;
    ops.reserve(matches.size());
    for (const MatchOp& m : matches) {
        if (m.kind == MatchOp::Copy) {
            ops.push_back(PatchOp::CopyOf(m.length, m.offset));
        } else {
            const auto from = newBytes.begin() + m.offset;
            ops.push_back(PatchOp::InsertOf(std::vector<uint8_t>(from, from + m.length)));
        }
    }
    return ops;
}

void CheckBelowLimit(const TreeFile& file) {
    if (uint64_t(fs::file_size(file.hostPath)) >> 32 != 0)
        throw std::runtime_error(Quoted(file.hostPath) +
                                 " is 4 GiB or larger; the patch data holds smaller files only");
}

PackageBytes ReadCheckedFile(const TreeFile& file) {
    PackageBytes bytes = ReadFileBytes(file.hostPath);
    if (uint64_t(bytes.size()) >> 32 != 0)
        throw std::runtime_error(Quoted(file.hostPath) +
                                 " is 4 GiB or larger; the patch data holds smaller files only");
    return bytes;
}

struct FileDiff {
    enum Kind { Unchanged, Attached, Patched } kind = Unchanged;
    PatchEntry entry;
    std::vector<std::string> warnings;
};

// A changed file's entry made: its times and what the publisher should know.
FileDiff Patched(FileDiff diff, const FileTimes& times) {
    diff.kind = FileDiff::Patched;
    diff.entry.creationTime = times.creation;
    diff.entry.lastWriteTime = times.lastWrite;
    if (diff.entry.oldCrc == diff.entry.newCrc)
        diff.warnings.push_back(diff.entry.relativePath +
                                ": the old and new versions differ but have the same "
                                "checksum; the update will take the file as up to date");
    return diff;
}

// The entry of one file of the new folder; old is its old version, if any,
// base an old file at another path it may be rebuilt from.
FileDiff DiffFile(const TreeFile& file, const TreeFile* old, const TreeFile* base,
                  const MatchSettings& match) {
    FileDiff diff;
    if (HasNonAscii(file.relativePath))
        diff.warnings.push_back(file.relativePath +
                                ": the name is stored as its bytes; Windows reads them in "
                                "the users' code page");
    const FileTimes times = ReadFileTimes(file.hostPath);
    if (old != nullptr &&
        IsWindowed(fs::file_size(old->hostPath), fs::file_size(file.hostPath), match)) {
        CheckBelowLimit(*old);
        CheckBelowLimit(file);
        if (!MakeWindowedPatchEntry(file.relativePath, old->hostPath, file.hostPath, match,
                                    diff.entry))
            return diff;
        return Patched(std::move(diff), times);
    }
    PackageBytes newBytes = ReadCheckedFile(file);
    if (old == nullptr) {
        diff.kind = FileDiff::Attached;
        diff.entry =
            PatchEntry::Attached(file.relativePath, newBytes, times.creation, times.lastWrite);
        // Still a file the update adds, whatever body carries it.
        if (base)
            TakeBaseBody(diff.entry, base->relativePath, ReadCheckedFile(*base), newBytes);
        return diff;
    }
    const PackageBytes oldBytes = ReadCheckedFile(*old);
    if (oldBytes == newBytes)
        return diff;
    diff.entry = MakePatchEntry(file.relativePath, oldBytes, newBytes, match);
    return Patched(std::move(diff), times);
}

} // namespace

std::vector<PatchOp> PatchOpsOf(const PackageBytes& oldBytes, const PackageBytes& newBytes,
                                const MatchSettings& match) {
    return ToPatchOps(
        MatchFiles(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), match),
        newBytes);
}

PatchEntry MakePatchEntry(const std::string& relativePath, const PackageBytes& oldBytes,
                          const PackageBytes& newBytes, const MatchSettings& match) {
    PatchEntry entry;
    entry.relativePath = relativePath;
    entry.oldCrc = CrcOfBytes(oldBytes.data(), oldBytes.size());
    entry.newCrc = CrcOfBytes(newBytes.data(), newBytes.size());
    if (match.copyInsertOnly) {
        entry.ops = PatchOpsOf(oldBytes, newBytes, match);
        return entry;
    }
    const auto opsOf = [&](const MatchSettings& settings) {
        return PatchOpsOf(oldBytes, newBytes, settings);
    };
    ChooseEntryBody(entry, oldBytes, newBytes, match, opsOf);
    return entry;
}

uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds) {
    const int64_t secondsFrom1601To1970 = 11644473600;
    return uint64_t(seconds + secondsFrom1601To1970) * 10000000u + nanoseconds / 100;
}

FileTimes ReadFileTimes(const fs::path& file) {
    FileTimes times;
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(file.wstring().c_str(), GetFileExInfoStandard, &data))
        throw std::runtime_error(Quoted(file) + ": cannot read the file times");
    times.creation =
        uint64_t(data.ftCreationTime.dwHighDateTime) << 32 | data.ftCreationTime.dwLowDateTime;
    times.lastWrite =
        uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime;
#else
    struct statx sx;
    if (statx(AT_FDCWD, file.c_str(), 0, STATX_MTIME | STATX_BTIME, &sx) != 0)
        throw std::runtime_error(Quoted(file) + ": cannot read the file times");
    times.lastWrite = UnixTimeToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    times.creation = (sx.stx_mask & STATX_BTIME)
                         ? UnixTimeToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                         : times.lastWrite;
#endif
    return times;
}

namespace {

// The files of a folder, each one the patch data can carry.
std::vector<TreeFile> ListCarriedFiles(const std::string& folder) {
    std::vector<TreeFile> files = ListTree(folder);
    for (const TreeFile& file : files)
        CheckCarried(file);
    return files;
}

// Each entry's body is chosen alone, on its own thread, but the patch data
// holds less than 4 GiB in all. An entry in a difference body (one byte a
// byte of its file at least) that would take the data past largest is made
// again in the ops, or attached whole where it was rebuilt from another
// path: copy ops take nine bytes for a copy of any length. Where even that
// does not fit, no body would: the build stops and says which file.
// patchDataSize counts the bytes of the entries before this one.
void FitPatchData(FileDiff& diff, uint64_t patchDataSize, uint64_t largest,
                  const std::function<PatchEntry()>& opsOnly) {
    const auto fits = [&] { return PatchEntrySize(diff.entry) <= largest - patchDataSize; };
    if (patchDataSize <= largest && fits())
        return;
    if (!diff.entry.body.empty() && patchDataSize <= largest) {
        // The difference body's memory goes before the ops are made.
        diff.entry = PatchEntry();
        diff.entry = opsOnly();
        if (fits())
            return;
    }
    throw std::length_error(diff.entry.relativePath + ": with this file the patch data would be " +
                            std::to_string(patchDataSize + PatchEntrySize(diff.entry)) +
                            " bytes, and it holds at most " + std::to_string(largest) +
                            "; split the update into smaller ones");
}

} // namespace

size_t DiffFolders(const FolderDiffOptions& options, FolderDiffReport& report,
                   const std::function<void(const PatchEntry&)>& sink, const MatchSettings& match) {
    BuildCrcTable();
    std::vector<TreeFile> oldFiles = ListCarriedFiles(options.oldFolder);
    std::vector<TreeFile> newFiles = ListCarriedFiles(options.newFolder);

    // Windows sees one file where Linux may see two names that differ in case.
    std::map<std::string, const TreeFile*> oldByKey;
    for (const TreeFile& f : oldFiles)
        if (!oldByKey.emplace(ToLower(f.relativePath), &f).second)
            report.warnings.push_back("the old folder has two files that differ only in case; " +
                                      f.relativePath + " is not compared");
    std::map<std::string, const TreeFile*> newByKey;
    for (const TreeFile& f : newFiles) {
        auto [it, added] = newByKey.emplace(ToLower(f.relativePath), &f);
        if (!added)
            throw std::runtime_error("the new folder has two files that differ only in case: " +
                                     it->second->relativePath + " and " + f.relativePath);
    }
    for (const auto& [key, file] : oldByKey)
        if (newByKey.find(key) == newByKey.end())
            report.onlyInOld.push_back(file->relativePath);

    const MainFileRule mainRule(options.mainFile);
    const auto firstOther =
        std::stable_partition(newFiles.begin(), newFiles.end(),
                              [&](const TreeFile& f) { return mainRule.Matches(f.relativePath); });
    if (!options.mainFile.empty() && firstOther == newFiles.begin())
        throw std::runtime_error("the main file '" + options.mainFile +
                                 "' is not in the new folder");

    std::stable_sort(firstOther, newFiles.end(), [](const TreeFile& a, const TreeFile& b) {
        return KindThenNameKey(a.relativePath) < KindThenNameKey(b.relativePath);
    });

    // Each file is diffed on its own, several at a time; entries, counts and
    // warnings are taken in the order of the patch data.
    std::vector<const TreeFile*> oldOf(newFiles.size(), nullptr);
    for (size_t k = 0; k < newFiles.size(); k++) {
        const auto old = oldByKey.find(ToLower(newFiles[k].relativePath));
        if (old != oldByKey.end())
            oldOf[k] = old->second;
    }
    // A new file that the old folder has at another path (moved, renamed,
    // copied) is rebuilt from it where that costs less than attaching it.
    // Such entries go right after the main file's, before any entry patches
    // an old file, so every base but the main file's holds its old bytes.
    std::vector<const TreeFile*> baseOf(newFiles.size(), nullptr);
    const size_t mainFiles = size_t(firstOther - newFiles.begin());
    if (!match.copyInsertOnly) {
        std::map<std::string, const TreeFile*> mainByKey;
        for (size_t k = 0; k < mainFiles; k++)
            mainByKey.emplace(ToLower(newFiles[k].relativePath), &newFiles[k]);
        std::vector<const TreeFile*> oldList, writtenFirst;
        for (const auto& [key, file] : oldByKey) {
            const auto main = mainByKey.find(key);
            oldList.push_back(file);
            writtenFirst.push_back(main == mainByKey.end() ? nullptr : main->second);
        }
        baseOf = ChooseBaseFiles(newFiles, oldOf, oldList, writtenFirst);
    }
    std::vector<size_t> order;
    for (size_t k = 0; k < newFiles.size(); k++)
        if (k < mainFiles || baseOf[k])
            order.push_back(k);
    for (size_t k = mainFiles; k < newFiles.size(); k++)
        if (!baseOf[k])
            order.push_back(k);
    // The files and the stretches of each share one budget of threads.
    ThreadBudget ownBudget(match.threads);
    MatchSettings shared = match;
    if (!shared.budget)
        shared.budget = &ownBudget;
    size_t count = 0;
    uint64_t patchDataSize = 4; // the count of entries
    OrderedParallel<FileDiff>(
        order.size(), *shared.budget, 2 * ThreadsFor(match.threads),
        [&](size_t i) {
            const size_t k = order[i];
            return DiffFile(newFiles[k], oldOf[k], baseOf[k], shared);
        },
        [&](size_t i, FileDiff& diff) {
            report.warnings.insert(report.warnings.end(), diff.warnings.begin(),
                                   diff.warnings.end());
            if (diff.kind == FileDiff::Unchanged) {
                report.unchanged++;
                return;
            }
            (diff.kind == FileDiff::Attached ? report.attached : report.patched)++;
            count++;
            FitPatchData(diff, patchDataSize, match.largestPatchData, [&] {
                const size_t k = order[i];
                MatchSettings opsOnly = shared;
                opsOnly.copyInsertOnly = true;
                return DiffFile(newFiles[k], oldOf[k], nullptr, opsOnly).entry;
            });
            patchDataSize += PatchEntrySize(diff.entry);
            sink(diff.entry);
        });
    return count;
}

std::vector<uint8_t> DiffFoldersToPatchData(const FolderDiffOptions& options,
                                            FolderDiffReport& report, const MatchSettings& match) {
    PatchDataWriter writer;
    DiffFolders(
        options, report, [&](const PatchEntry& entry) { writer.Add(entry); }, match);
    return writer.Finish();
}
