#include "verify/replay.h"

#include "format/crc32.h"
#include "format/diff_body.h"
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

int ReadFromVector(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const PackageBytes& old = *static_cast<const PackageBytes*>(context);
    std::copy(old.begin() + offset, old.begin() + offset + size, to);
    return 1;
}

// Rebuilds a patched entry's file from either body kind.
int RunPatchBody(PatchCursor* cursor, const PackageBytes& old, PackageBytes& rebuilt) {
    if (PeekBodyKind(cursor) != BodyDiff)
        return RunPatchOps(cursor, old.data(), static_cast<uint32_t>(old.size()), WriteToVector,
                           &rebuilt);
    OldFileAccess access = {ReadFromVector, const_cast<PackageBytes*>(&old),
                            static_cast<uint32_t>(old.size())};
    uint8_t buffer[1 << 16];
    return RunDiffBody(cursor, &access, buffer, sizeof buffer, WriteToVector, &rebuilt);
}

// Brings the cursor past a body that is not applied, as the applier does.
int SkipWith(PatchCursor* cursor, int result) {
    return SkipEntryBody(cursor) == PatchOk ? result : DataError;
}

class Replayer {
  public:
    Replayer(ReplayResult& result, const ReplaySettings& settings)
        : result_(result), settings_(settings) {}

    int ApplyEntry(PatchCursor* cursor, EntryReplay& entry) {
        PatchEntryHeader header;
        if (ReadEntryHeader(cursor, &header) != PatchOk)
            return DataError;
        if (!IsContainedRelativePath(header.relativePath))
            return DataError;
        entry.attached = PeekBodyKind(cursor) == BodyAttached;
        const std::string key = FolderKey(header.relativePath);
        const bool exists = result_.Has(key);
        if (entry.attached) {
            const uint8_t* bytes;
            uint32_t size;
            if (ReadAttachedBody(cursor, &bytes, &size) != PatchOk)
                return DataError;
            if (CrcOfBytes(bytes, size) != header.newCrc)
                return AttachedCrcError;
            PackageBytes content(bytes, bytes + size);
            if (exists && result_.BytesAfter(key) == content)
                return AlreadyUpdated;
            entry.asksUser = exists && !settings_.silence;
            result_.written[key] = ReplayFile{header.relativePath, std::move(content)};
            return exists ? AttachedOverwritten : AttachedAdded;
        }
        if (!exists)
            return SkipWith(cursor, OriginalMissing);
        const PackageBytes old = result_.BytesAfter(key);
        uint32_t crc = CrcOfBytes(old.data(), old.size());
        if (crc != header.oldCrc)
            return SkipWith(cursor, crc == header.newCrc ? AlreadyUpdated : OriginalCrcError);
        PackageBytes rebuilt;
        if (RunPatchBody(cursor, old, rebuilt) != PatchOk)
            return DataError;
        if (CrcOfBytes(rebuilt.data(), rebuilt.size()) != header.newCrc)
            return UpdatedCrcError;
        result_.written[key] = ReplayFile{header.relativePath, std::move(rebuilt)};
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

  private:
    ReplayResult& result_;
    ReplaySettings settings_;
};

// The entry's path for its log line, read before the entry is applied; ""
// when the header does not fit the data.
std::string EntryPathAt(const PatchCursor* cursor) {
    PatchCursor peek = *cursor;
    PatchEntryHeader header;
    return ReadEntryHeader(&peek, &header) == PatchOk ? header.relativePath : "";
}

} // namespace

bool ReplayResult::Has(const std::string& relativePath) const {
    const std::string key = FolderKey(relativePath);
    return written.count(key) > 0 || oldFiles.count(key) > 0;
}

PackageBytes ReplayResult::BytesAfter(const std::string& relativePath) const {
    const std::string key = FolderKey(relativePath);
    auto w = written.find(key);
    if (w != written.end())
        return w->second.bytes;
    return ReadFileBytes(oldFiles.at(key).hostPath);
}

size_t ReplayResult::FileCount() const {
    size_t files = oldFiles.size();
    for (const auto& [key, file] : written)
        files += oldFiles.count(key) == 0;
    return files;
}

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
    for (const TreeFile& file : ListTree(oldFolder))
        result.oldFiles.emplace(FolderKey(file.relativePath), file);
    Replayer replayer(result, settings);
    PatchCursor cursor = {patchData.data(), patchData.data() + patchData.size()};
    // An empty or cut count: the applier stops before any entry, as for a data error.
    if (patchData.empty() || ReadPatchCount(&cursor, &result.count) != PatchOk) {
        result.runState = -2;
        return result;
    }
    for (unsigned i = 0; i < result.count; ++i) {
        EntryReplay entry;
        entry.relativePath = EntryPathAt(&cursor);
        entry.result = replayer.ApplyEntry(&cursor, entry);
        const std::string& path = entry.relativePath;
        const LogText& text = LogTextOf(entry.result);
        auto translated = settings.logTexts.find(text.number);
        entry.logLine = (path.size() > 0 && path[0] == '\\' ? path.substr(1) : path) +
                        LOG_LINE_SEPARATOR +
                        (translated != settings.logTexts.end() ? translated->second
                                                               : std::string(text.builtIn));
        result.summary |= static_cast<unsigned>(entry.result);
        result.runState = replayer.StateAfter(entry);
        result.entries.push_back(entry);
        if (result.runState <= 0)
            break;
    }
    if (result.runState <= 0)
        result.written.clear(); // rolled back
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

std::map<int, std::string> ReadLogTexts(const PackageBytes* languageIni,
                                        const std::string& languageId) {
    std::map<int, std::string> texts;
    if (!languageIni)
        return texts;
    const IniFile ini = ParseIni(std::string(languageIni->begin(), languageIni->end()));
    for (int number = 250; number <= 260; ++number) {
        std::string value = ini.Value("$" + languageId, "ID" + std::to_string(number)).value_or("");
        // An empty value keeps the built-in text; a long one is cut to the
        // room of 260 characters; a backslash and n make a line feed.
        if (value.empty())
            continue;
        if (value.size() > 259)
            value.resize(259);
        for (size_t at; (at = value.find("\\n")) != std::string::npos;)
            value.replace(at, 2, "\n");
        texts[number] = value;
    }
    return texts;
}

FolderComparison CompareWithFolder(const ReplayResult& result, const std::string& newFolder) {
    FolderComparison comparison;
    std::map<std::string, bool> seen;
    for (const TreeFile& file : ListTree(newFolder)) {
        const std::string key = FolderKey(file.relativePath);
        seen[key] = true;
        auto written = result.written.find(key);
        auto old = result.oldFiles.find(key);
        bool same;
        if (written != result.written.end())
            same = written->second.bytes == ReadFileBytes(file.hostPath);
        else if (old != result.oldFiles.end())
            same = SameFileContents(old->second.hostPath, file.hostPath);
        else {
            comparison.missing.push_back(file.relativePath);
            continue;
        }
        if (same)
            comparison.equal++;
        else
            comparison.differing.push_back(file.relativePath);
    }
    for (const auto& [key, file] : result.oldFiles)
        if (!seen.count(key))
            comparison.leftOver.push_back(file.relativePath);
    for (const auto& [key, file] : result.written)
        if (!seen.count(key) && !result.oldFiles.count(key))
            comparison.leftOver.push_back(file.relativePath);
    return comparison;
}
