/*
 * Replays patch data against an old folder without touching the disk: each entry goes through
 * DecideEntry, with ReplayWork's callbacks standing in for the file system. ReplayResult is the
 * folder state all entries share. oldFiles lists the old folder by lower-case key and is read only
 * on demand, while written holds each file an entry made, so a later entry sees an earlier one's
 * output. After each entry the run state decides whether to go on, and a stop clears written as a
 * rollback would. The result then gives the log, the clean test and, through CompareWithFolder,
 * the comparison with a new folder.
 */
#include "verify/replay.h"

#include "format/crc32.h"
#include "format/entry_decision.h"
#include "format/language_table.h"
#include "format/path_rules.h"
#include "format/patch_data.h"
#include "format/settings_keys.h"
#include "package/ini_file.h"
#include "package/package_files.h"
#include "package/update_settings.h"

#include <algorithm>
#include <cstdlib>

namespace {

// The folder key of a stored relative path: backslashes, one leading
// backslash, lower case (Windows finds files without regard to case).
std::string FolderKey(std::string path) {
    // Slashes become backslashes and a leading one is added, so "Bin/A.dll" and "\bin\a.dll" share
    // the key "\bin\a.dll". An empty path becomes "\".
    std::replace(path.begin(), path.end(), '/', '\\');
    if (path.empty() || path[0] != '\\')
        path.insert(path.begin(), '\\');
    return ToLower(path);
}

// The last path component, as the applier compares the main file's name.
std::string FileNameOf(const std::string& path) {
    // Cuts after the last backslash, slash or colon: "C:app.exe" gives "app.exe". A path with none
    // comes back whole.
    size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The entry at work in the folder in memory, for the entry decision.
struct ReplayWork {
    // References to the run's shared state and this entry's record; each ReplayWork lives for one
    // ReplayEntry call.
    ReplayResult& result;
    const ReplaySettings& settings;
    EntryReplay& replay;
    // Prepare sets entry and key, and the callbacks after it go by that key.
    const PatchEntryHeader* entry = nullptr;
    std::string key;
    // old holds the old or base file once opened. rebuilt gathers what the decision writes until
    // PlaceRebuilt moves it into written.
    PackageBytes old;
    PackageBytes rebuilt;

    ReplayWork(ReplayResult& r, const ReplaySettings& s, EntryReplay& e)
        : result(r), settings(s), replay(e) {}

    // The callbacks that take a ReplayWork recover it from the context pointer the EntryFolder
    // carries.
    static ReplayWork& Of(void* context) { return *static_cast<ReplayWork*>(context); }

    static int Prepare(void* context, const PatchEntryHeader* entry) {
        ReplayWork& work = Of(context);
        work.entry = entry;
        work.key = FolderKey(entry->relativePath);
        // Every entry is accepted.
        return 1;
    }
    static int TargetKind(void* context) {
        // A file is present if the old folder had it or an earlier entry wrote it.
        return Of(context).result.Has(Of(context).key) ? EntryTargetFile : EntryTargetMissing;
    }
    static int Collect(void* context, const uint8_t* bytes, uint32_t size) {
        // Collect's context is the PackageBytes to append to, which lets it serve both BytesAt and
        // WriteRebuilt.
        PackageBytes& to = *static_cast<PackageBytes*>(context);
        to.insert(to.end(), bytes, bytes + size);
        return 1;
    }
    static PackageBytes BytesAt(const PatchCursor* bytes, uint32_t size) {
        PackageBytes out;
        // Copying the cursor keeps the caller's cursor where it is.
        PatchCursor walk = *bytes;
        CursorCopy(&walk, size, Collect, &out);
        return out;
    }
    // By size and checksum, as the applier compares them.
    static int HoldsBytes(void* context, const PatchCursor*, uint32_t size, uint32_t crc) {
        // BytesAfter returns a copy, read from disk for an untouched old file. A match needs both
        // size and CRC equal.
        const PackageBytes held = Of(context).result.BytesAfter(Of(context).key);
        return held.size() == size && CrcOfBytes(held.data(), held.size()) == crc;
    }
    // The user is asked when Silence is off; the replay takes the answer Yes.
    static int MayOverwrite(void* context) {
        // Set afresh for each entry that reaches this callback. Returning 1 lets the overwrite go
        // ahead.
        Of(context).replay.asksUser = !Of(context).settings.silence;
        return 1;
    }
    static int PlaceAttached(void* context, const PatchCursor* bytes, uint32_t size, int) {
        ReplayWork& work = Of(context);
        // The attached file replaces whatever was at the key, and keeps the path as stored for the
        // reports.
        work.result.written[work.key] = ReplayFile{work.entry->relativePath, BytesAt(bytes, size)};
        return 1;
    }
    static int OpenOldAt(ReplayWork& work, const std::string& key, uint32_t* crc) {
        // A key that is neither old nor written gives EntryOldMissing. Otherwise old is loaded
        // whole and its CRC is handed back through crc.
        if (!work.result.Has(key))
            return EntryOldMissing;
        work.old = work.result.BytesAfter(key);
        *crc = CrcOfBytes(work.old.data(), work.old.size());
        return EntryOldOpen;
    }
    static int OpenOld(void* context, uint32_t* crc) {
        return OpenOldAt(Of(context), Of(context).key, crc);
    }
    // The base as the run has left it so far: an entry before may have written it.
    static int OpenBase(void* context, const char* relativePath, uint32_t* crc) {
        return OpenOldAt(Of(context), FolderKey(relativePath), crc);
    }
    // The old file is in memory whole; the applier's reader reads it by offset.
    static int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
        const PackageBytes& old = Of(context).old;
        // Widening to 64 bits keeps offset + size from wrapping: 0xFFFFFFF0 plus 0x20 gives
        // 0x100000010, past any file, so the read returns 0.
        if (uint64_t(offset) + size > old.size())
            return 0;
        std::copy_n(old.data() + offset, size, to);
        return 1;
    }
    static int AccessOld(void* context, OldFileAccess* old) {
        *old = OldFileAccess{ReadOld, context, static_cast<uint32_t>(Of(context).old.size())};
        return 1;
    }
    // old and rebuilt live in memory only as long as this ReplayWork, so opening and closing need
    // no work.
    static void CloseOld(void*) {}
    static int OpenRebuilt(void*) { return 1; }
    static int WriteRebuilt(void* context, const uint8_t* bytes, uint32_t size) {
        return Collect(&Of(context).rebuilt, bytes, size);
    }
    static void CloseRebuilt(void*) {}
    // The CRC of everything written so far for this entry.
    static uint32_t RebuiltCrc(void* context) {
        return CrcOfBytes(Of(context).rebuilt.data(), Of(context).rebuilt.size());
    }
    static int PlaceRebuilt(void* context, int) {
        ReplayWork& work = Of(context);
        // rebuilt is moved, not copied, into written.
        work.result.written[work.key] =
            ReplayFile{work.entry->relativePath, std::move(work.rebuilt)};
        return 1;
    }
    // An unplaced rebuilt file never reaches written, so dropping it needs no work.
    static void DropRebuilt(void*) {}
};

// Replays the entry at the cursor by the applier's decision; its outcome.
int ReplayEntry(PatchCursor* cursor, ReplayResult& result, const ReplaySettings& settings,
                EntryReplay& replay) {
    ReplayWork work(result, settings, replay);
    // Aggregate initialisation binds these by position, so their order must stay that of
    // EntryFolder's members.
    const EntryFolder folder = {
        &work,
        ReplayWork::Prepare,
        ReplayWork::TargetKind,
        ReplayWork::HoldsBytes,
        ReplayWork::MayOverwrite,
        ReplayWork::PlaceAttached,
        ReplayWork::OpenOld,
        ReplayWork::AccessOld,
        ReplayWork::CloseOld,
        ReplayWork::OpenRebuilt,
        ReplayWork::WriteRebuilt,
        ReplayWork::CloseRebuilt,
        ReplayWork::RebuiltCrc,
        ReplayWork::PlaceRebuilt,
        ReplayWork::DropRebuilt,
        ReplayWork::OpenBase,
    };
    // attached is worked out on a copy before DecideEntry moves the real cursor. An unreadable
    // header or a path that fails IsContainedRelativePath leaves it false.
    PatchCursor peek = *cursor;
    PatchEntryHeader header;
    replay.attached = ReadEntryHeader(&peek, &header) == PatchOk &&
                      IsContainedRelativePath(header.relativePath) &&
                      PeekBodyKind(&peek) == BodyAttached;
    return DecideEntry(cursor, &folder);
}

// Whether the entry's file name is the main file's, as the applier compares
// them: the last components, without regard to case.
bool OnMainFile(const EntryReplay& entry, const ReplaySettings& settings) {
    // An empty MainFile matches no entry. Paths compare by last component, so "\bin\App.exe"
    // matches a MainFile of "app.exe".
    return !settings.mainFile.empty() &&
           ToLower(FileNameOf(entry.relativePath)) == ToLower(FileNameOf(settings.mainFile));
}

// The entry's path for its log line, read before the entry is applied; ""
// when the header does not fit the data.
std::string EntryPathAt(const PatchCursor* cursor) {
    // Reads from a copy so the cursor still stands at the header for ReplayEntry.
    PatchCursor peek = *cursor;
    PatchEntryHeader header;
    return ReadEntryHeader(&peek, &header) == PatchOk ? header.relativePath : "";
}

} // namespace

bool ReplayResult::Has(const std::string& relativePath) const {
    const std::string key = FolderKey(relativePath);
    // Written files count as well as old ones, and nothing in the replay removes a file.
    return written.count(key) > 0 || oldFiles.count(key) > 0;
}

PackageBytes ReplayResult::BytesAfter(const std::string& relativePath) const {
    const std::string key = FolderKey(relativePath);
    auto w = written.find(key);
    // A written file wins over the old file at the same key. Otherwise the old file is read from
    // disk on each call, and at() throws std::out_of_range for a key the folder lacks.
    if (w != written.end())
        return w->second.bytes;
    return ReadFileBytes(oldFiles.at(key).hostPath);
}

size_t ReplayResult::FileCount() const {
    // Old files plus written keys that are new, so a rewritten old file counts once: 5 old files
    // with 2 rewritten and 1 new give 6.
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
    // The old folder is listed up front by key; its bytes are read only when an entry needs them.
    for (const TreeFile& file : ListTree(oldFolder))
        result.oldFiles.emplace(FolderKey(file.relativePath), file);
    PatchCursor cursor = {patchData.data(), patchData.data() + patchData.size()};
    // An empty or cut count: the applier stops before any entry, as for a data error.
    if (patchData.empty() || ReadPatchCount(&cursor, &result.count) != PatchOk) {
        result.runState = RunDataError;
        return result;
    }
    // Each entry starts where the previous one left the cursor, so a stop leaves the rest
    // unreached.
    for (unsigned i = 0; i < result.count; ++i) {
        EntryReplay entry;
        // The path is read before ReplayEntry moves the cursor past the entry.
        entry.relativePath = EntryPathAt(&cursor);
        entry.result = ReplayEntry(&cursor, result, settings, entry);
        const std::string& path = entry.relativePath;
        const LogText& text = LogTextOf(entry.result);
        // A Language.ini text for this number replaces the built-in one. The line is the path as
        // logged, the separator, then the text.
        auto translated = settings.logTexts.find(text.number);
        entry.logLine = std::string(LoggedPath(path.c_str())) + LOG_LINE_SEPARATOR +
                        (translated != settings.logTexts.end() ? translated->second
                                                               : std::string(text.builtIn));
        // summary keeps every bit any result set, which AllClean compares with EntryNotClean.
        result.summary |= static_cast<unsigned>(entry.result);
        // The state comes from this entry's result and whether it is on the main file. A value of
        // 0 or less stops the run below.
        result.runState = RunStateAfterEntry(entry.result, OnMainFile(entry, settings));
        result.entries.push_back(entry);
        if (result.runState <= 0)
            break;
    }
    // After a stop nothing written survives, so the result is the old folder unchanged.
    if (result.runState <= 0)
        result.written.clear(); // rolled back
    return result;
}

ReplaySettings ReadReplaySettings(const PackageBytes* updateIni) {
    const UpdateSettings read = ReadUpdateSettings(updateIni);
    // logTexts is left empty here, so the built-in texts apply unless the caller fills it.
    ReplaySettings settings;
    settings.mainFile = read.mainFile;
    settings.silence = read.silence;
    return settings;
}

std::map<int, std::string> ReadLogTexts(const PackageBytes* languageIni,
                                        const std::string& languageId) {
    std::map<int, std::string> texts;
    // Without Language.ini there are no texts, so every line uses the built-in one.
    if (!languageIni)
        return texts;
    const IniFile ini = ParseIni(std::string(languageIni->begin(), languageIni->end()));
    for (int number = FirstLogText; number <= LastLogText; ++number) {
        char key[LanguageKeyRoom];
        BuildLanguageKey(key, number);
        // The section is LANGUAGE_SECTION_MARK followed by the identifier, and each key is built
        // from the text number.
        std::string value = ini.Value(LANGUAGE_SECTION_MARK + languageId, key).value_or("");
        // An empty value keeps the built-in text; the applier reads a log
        // text into the room of a path and takes it as any language value.
        if (value.empty())
            continue;
        char text[PathRoom];
        // The value goes through TakeLanguageValue into PathRoom bytes, the room the applier reads
        // it into.
        TakeLanguageValue(text, PathRoom, value.c_str());
        texts[number] = text;
    }
    return texts;
}

// Each new-folder file is compared with what the run left at its key. Written bytes are checked
// against the file read whole, an untouched old file through SameFileContents on both paths, and a
// key in neither is missing. Then every key the new folder lacks is listed as left over.
FolderComparison CompareWithFolder(const ReplayResult& result, const std::string& newFolder) {
    FolderComparison comparison;
    std::map<std::string, bool> seen;
    for (const TreeFile& file : ListTree(newFolder)) {
        const std::string key = FolderKey(file.relativePath);
        // seen records the new folder's keys for the two left-over passes below.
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
    // Written keys that are also old were already listed from oldFiles, so each leftover appears
    // once.
    for (const auto& [key, file] : result.written)
        if (!seen.count(key) && !result.oldFiles.count(key))
            comparison.leftOver.push_back(file.relativePath);
    return comparison;
}
