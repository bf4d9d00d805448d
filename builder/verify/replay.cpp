#include "verify/replay.h"

#include "diff/tree_listing.h"
#include "format/crc32.h"
#include "format/entry_result.h"
#include "format/patch_data.h"
#include "package/ini_file.h"
#include "package/package_files.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The folder key of a stored relative path: backslashes, one leading
// backslash, lower case (Windows finds files without regard to case).
std::string FolderKey(std::string path) {
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty() || path[0] != '\\')
        path.insert(path.begin(), '\\');
    return ToLower(path);
}

// The last path component, as the applier compares the main file's name.
std::string FileNameOf(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

int WriteToVector(void* context, const uint8_t* bytes, uint32_t size) {
    static_cast<PackageBytes*>(context)->insert(static_cast<PackageBytes*>(context)->end(), bytes,
                                                bytes + size);
    return 1;
}

// Brings the cursor past a body that is not applied, as the applier does.
int SkipWith(PatchCursor* cursor, int result) {
    return SkipEntryBody(cursor) == PatchOk ? result : DataError;
}

class Replayer {
  public:
    Replayer(const std::string& oldFolder, const ReplaySettings& settings) : settings_(settings) {
        for (const TreeFile& file : ListTree(oldFolder))
            folder_.emplace(FolderKey(file.relativePath),
                            ReplayFile{file.relativePath, ReadFileBytes(file.hostPath)});
        original_ = folder_;
    }

    int ApplyEntry(PatchCursor* cursor, EntryReplay& entry) {
        PatchEntryHeader header;
        if (ReadEntryHeader(cursor, &header) != PatchOk)
            return DataError;
        if (!IsContainedRelativePath(header.relativePath))
            return DataError;
        entry.attached = PeekBodyKind(cursor) == BodyAttached;
        const std::string key = FolderKey(header.relativePath);
        auto existing = folder_.find(key);
        if (entry.attached) {
            const uint8_t* bytes;
            uint32_t size;
            if (ReadAttachedBody(cursor, &bytes, &size) != PatchOk)
                return DataError;
            if (CrcOfBytes(bytes, size) != header.newCrc)
                return AttachedCrcError;
            PackageBytes content(bytes, bytes + size);
            if (existing == folder_.end()) {
                folder_.emplace(key, ReplayFile{header.relativePath, content});
                return AttachedAdded;
            }
            if (existing->second.bytes == content)
                return AlreadyUpdated;
            entry.asksUser = !settings_.silence;
            existing->second.bytes = content;
            return AttachedOverwritten;
        }
        if (existing == folder_.end())
            return SkipWith(cursor, OriginalMissing);
        const PackageBytes& old = existing->second.bytes;
        uint32_t crc = CrcOfBytes(old.data(), old.size());
        if (crc != header.oldCrc)
            return SkipWith(cursor, crc == header.newCrc ? AlreadyUpdated : OriginalCrcError);
        PackageBytes rebuilt;
        if (RunPatchOps(cursor, old.data(), static_cast<uint32_t>(old.size()), WriteToVector,
                        &rebuilt) != PatchOk)
            return DataError;
        if (CrcOfBytes(rebuilt.data(), rebuilt.size()) != header.newCrc)
            return UpdatedCrcError;
        existing->second.bytes = std::move(rebuilt);
        return FileUpdated;
    }

    // The run state after an entry's line is written.
    int StateAfter(const EntryReplay& entry) const {
        if (entry.result == DataError)
            return -2;
        if (IsMainFileFailure(entry.result) && !settings_.mainFile.empty() &&
            ToLower(FileNameOf(entry.relativePath)) == ToLower(FileNameOf(settings_.mainFile)))
            return -1;
        return 1;
    }

    std::map<std::string, ReplayFile>& Folder() { return folder_; }
    void RollBack() { folder_ = original_; }

  private:
    ReplaySettings settings_;
    std::map<std::string, ReplayFile> folder_, original_;
};

// The entry's path for its log line, read before the entry is applied; ""
// when the header does not fit the data.
std::string EntryPathAt(const PatchCursor* cursor) {
    PatchCursor peek = *cursor;
    PatchEntryHeader header;
    return ReadEntryHeader(&peek, &header) == PatchOk ? header.relativePath : "";
}

} // namespace

std::string ReplayResult::Log() const {
    std::string log;
    for (const EntryReplay& entry : entries)
        log += entry.logLine + LOG_LINE_END;
    return log;
}

ReplayResult ReplayPatchData(const PackageBytes& patchData, const std::string& oldFolder,
                             const ReplaySettings& settings) {
    BuildCrcTable();
    ReplayResult result;
    Replayer replayer(oldFolder, settings);
    PatchCursor cursor = {patchData.data(), patchData.data() + patchData.size()};
    // An empty or cut count: the applier stops before any entry, as for a data error.
    if (patchData.empty() || ReadPatchCount(&cursor, &result.count) != PatchOk) {
        result.runState = -2;
        result.folder = replayer.Folder();
        return result;
    }
    for (unsigned i = 0; i < result.count; ++i) {
        EntryReplay entry;
        entry.relativePath = EntryPathAt(&cursor);
        entry.result = replayer.ApplyEntry(&cursor, entry);
        const std::string& path = entry.relativePath;
        entry.logLine = (path.size() > 0 && path[0] == '\\' ? path.substr(1) : path) +
                        LOG_LINE_SEPARATOR + BuiltInLogText(entry.result);
        result.summary |= static_cast<unsigned>(entry.result);
        result.runState = replayer.StateAfter(entry);
        result.entries.push_back(entry);
        if (result.runState <= 0)
            break;
    }
    if (result.runState <= 0)
        replayer.RollBack();
    result.folder = std::move(replayer.Folder());
    return result;
}

ReplaySettings ReadReplaySettings(const PackageBytes* updateIni) {
    ReplaySettings settings;
    if (!updateIni)
        return settings;
    IniFile ini = ParseIni(std::string(updateIni->begin(), updateIni->end()));
    settings.mainFile = ini.Value("App", "MainFile").value_or("");
    // The applier's integer rule: the number the value begins with, 1 when missing.
    std::optional<std::string> silence = ini.Value("App", "Silence");
    settings.silence = !silence || std::atoi(silence->c_str()) != 0;
    return settings;
}

FolderComparison CompareWithFolder(const ReplayResult& result, const std::string& newFolder) {
    FolderComparison comparison;
    std::map<std::string, bool> seen;
    for (const TreeFile& file : ListTree(newFolder)) {
        const std::string key = FolderKey(file.relativePath);
        seen[key] = true;
        auto got = result.folder.find(key);
        if (got == result.folder.end())
            comparison.missing.push_back(file.relativePath);
        else if (got->second.bytes != ReadFileBytes(file.hostPath))
            comparison.differing.push_back(file.relativePath);
        else
            comparison.equal++;
    }
    for (const auto& [key, file] : result.folder)
        if (!seen.count(key))
            comparison.leftOver.push_back(file.relativePath);
    return comparison;
}
