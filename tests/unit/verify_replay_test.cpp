// verify's replay against hand-made patch data: every outcome the applier
// can log, the order of its lines, where a run stops, and the folder it
// leaves. Outcomes that no build of two folders can produce (bad data, a
// wrong checksum) are made here entry by entry.
#include "format/crc32.h"
#include "format/entry_result.h"
#include "patch_data_bytes.h"
#include "package/package_files.h"
#include "verify/replay.h"

#include "../cases/entry_outcomes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// The table is built before every checksum, so any test can call Crc without setting it up first.
uint32_t Crc(const Bytes& bytes) {
    BuildCrcTable();
    return CrcOfBytes(bytes.data(), bytes.size());
}

// The entry that turns from into to: the bytes they begin with copied, the
// rest inserted.
PatchEntry Patched(const std::string& path, const Bytes& from, const Bytes& to) {
    PatchEntry entry;
    entry.relativePath = path;
    entry.oldCrc = Crc(from);
    entry.newCrc = Crc(to);
    size_t copied = 0;
    while (copied < from.size() && copied < to.size() && from[copied] == to[copied])
        ++copied;
    if (copied > 0)
        entry.ops.push_back(PatchOp::CopyOf(uint32_t(copied), 0));
    entry.ops.push_back(PatchOp::InsertOf(Bytes(to.begin() + long(copied), to.end())));
    return entry;
}

// Each test gets its own temporary old folder holding App.exe, bin\core.dll and readme.txt, with
// App.exe as the main file; TearDown deletes the folder.
struct Replay : ::testing::Test {
    fs::path old;
    ReplaySettings settings;

    void SetUp() override {
        std::random_device random;
        // A random number in the name keeps runs from sharing a folder.
        old = fs::temp_directory_path() / ("tarvelion-replay-" + std::to_string(random()));
        fs::create_directories(old / "bin");
        WriteFileBytes((old / "App.exe").string(), Text("app version 1"));
        WriteFileBytes((old / "bin" / "core.dll").string(), Text("core version 1"));
        WriteFileBytes((old / "readme.txt").string(), Text("read me 1"));
        settings.mainFile = "App.exe";
    }
    void TearDown() override { fs::remove_all(old); }

    // Reads the fixture's settings when called, so a test that changes them must do so before
    // calling Run.
    ReplayResult Run(const std::vector<PatchEntry>& entries) {
        return ReplayPatchData(SerializePatchData(entries), old.string(), settings);
    }
};

TEST_F(Replay, EachOutcomeGetsTheApplierLogLineInEntryOrder) {
    const Bytes app1 = Text("app version 1"), app2 = Text("app version 2, longer");
    PatchEntry wrongRebuild = Patched("\\readme.txt", Text("read me 1"), Text("read me 2"));
    wrongRebuild.newCrc ^= 1; // the ops make other bytes than the checksum says
    PatchEntry badAttached = PatchEntry::Attached("\\bad.bin", Text("payload"));
    badAttached.newCrc ^= 1;
    // Expected outcomes: core.dll's old checksum is that of "core version 0", which the file does
    // not hold; BIN\CORE.DLL's new checksum matches what the file already holds, so paths match
    // regardless of case; the second added.txt finds its bytes already there.
    const std::vector<PatchEntry> entries = {
        Patched("\\App.exe", app1, app2),
        Patched("\\bin\\core.dll", Text("core version 0"), Text("core version 2")),
        Patched("\\missing.dll", Text("x"), Text("y")),
        Patched("\\BIN\\CORE.DLL", Text("core version 3"), Text("core version 1")),
        wrongRebuild,
        PatchEntry::Attached("\\new\\added.txt", Text("added")),
        PatchEntry::Attached("\\new\\added.txt", Text("added")),
        PatchEntry::Attached("\\readme.txt", Text("replaced whole")),
        badAttached,
    };
    const ReplayResult r = Run(entries);
    // The run still ends in state 1 although entries were skipped, so none of these outcomes stops
    // it.
    EXPECT_EQ(r.runState, 1);
    EXPECT_EQ(r.Log(), "App.exe -> File updated sucessfully!\r\n"
                       "bin\\core.dll -> Original file CRC error; Skipped.\r\n"
                       "missing.dll -> Original file not existed; Skipped.\r\n"
                       "BIN\\CORE.DLL -> Original file was updated; Skipped.\r\n"
                       "readme.txt -> Updated file CRC error; Original file restored.\r\n"
                       "new\\added.txt -> Attached file added successfully!\r\n"
                       "new\\added.txt -> Original file was updated; Skipped.\r\n"
                       "readme.txt -> Attached file existed, and overwritten.\r\n"
                       "bad.bin -> Attached file CRC error; Skipped.\r\n");
    // One bit per outcome seen, so two entries skipped for the same reason set a single flag.
    EXPECT_EQ(r.summary,
              unsigned(FileUpdated | OriginalCrcError | OriginalMissing | AlreadyUpdated |
                       UpdatedCrcError | AttachedAdded | AttachedOverwritten | AttachedCrcError));
    EXPECT_FALSE(r.AllClean());
    // The folder the run leaves: updated, added and overwritten files.
    EXPECT_EQ(r.BytesAfter("\\App.exe"), app2);
    // Lookups ignore case and a leading backslash.
    EXPECT_EQ(r.BytesAfter("new\\ADDED.txt"), Text("added"));
    EXPECT_EQ(r.BytesAfter("\\readme.txt"), Text("replaced whole"));
    // core.dll keeps its bytes: both entries for it were skipped.
    EXPECT_EQ(r.BytesAfter("\\bin\\core.dll"), Text("core version 1"));
    EXPECT_FALSE(r.Has("\\bad.bin"));
    // App.exe, core.dll, readme.txt and new\added.txt; the attached file with a bad checksum is
    // never written.
    EXPECT_EQ(r.FileCount(), 4u);
}

TEST_F(Replay, ARunStopsWhereTheApplierStopsAndRollsBack) {
    const Bytes app1 = Text("app version 1"), app2 = Text("app version 2");
    PatchEntry corrupt = Patched("\\readme.txt", Text("read me 1"), Text("read me 2"));
    // The old readme.txt holds 9 bytes, so copying 100 from offset 0 reads past its end and is a
    // data error.
    corrupt.ops.insert(corrupt.ops.begin(), PatchOp::CopyOf(100, 0)); // past the old file
    PatchEntry escaping = PatchEntry::Attached("\\..\\outside.txt", Text("x"));
    // linesLogged counts log lines up to where the run stopped; entries after that are never
    // reached.
    struct Case {
        const char* what;
        std::string mainFile;
        std::vector<PatchEntry> entries;
        int runState;
        size_t linesLogged;
        const char* lastLine;
    } cases[] = {
        {"a copy op past the old file",
         "App.exe",
         {Patched("\\App.exe", app1, app2), corrupt, PatchEntry::Attached("\\late.txt", {})},
         -2,
         2,
         "readme.txt -> Data file error; Opration canceled!"},
        {"a path that leaves the folder",
         "App.exe",
         {escaping, Patched("\\App.exe", app1, app2)},
         -2,
         1,
         "..\\outside.txt -> Data file error; Opration canceled!"},
        {"the main file by its name in any folder and case",
         "sub\\app.EXE",
         {Patched("\\readme.txt", Text("read me 1"), Text("read me 2")),
          Patched("\\App.exe", Text("another build"), app2), Patched("\\bin\\core.dll", {}, {})},
         -1,
         2,
         "App.exe -> Original file CRC error; Skipped."},
        {"an already updated main file goes on",
         "App.exe",
         {Patched("\\App.exe", Text("older"), app1), PatchEntry::Attached("\\late.txt", {})},
         1,
         2,
         "late.txt -> Attached file added successfully!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        settings.mainFile = c.mainFile;
        const ReplayResult r = Run(c.entries);
        EXPECT_EQ(r.runState, c.runState);
        // count is the number of entries the data declares, even when fewer were logged.
        EXPECT_EQ(r.count, c.entries.size());
        ASSERT_EQ(r.entries.size(), c.linesLogged);
        EXPECT_EQ(r.entries.back().logLine, c.lastLine);
        // Covers both stop states; in the first case App.exe was updated before the stop and must
        // be back to its old bytes.
        if (r.runState <= 0) {
            // Rolled back: the old folder as it was, updated main file included.
            EXPECT_EQ(r.BytesAfter("\\App.exe"), app1);
            EXPECT_EQ(r.BytesAfter("\\readme.txt"), Text("read me 1"));
            EXPECT_EQ(r.FileCount(), 3u);
        }
    }
}

// The same table runs under wine through the applier's engine.
TEST_F(Replay, EveryEntryOutcomeAsTheApplierDecidesIt) {
    for (const entry_outcomes::Case& k : entry_outcomes::Cases()) {
        SCOPED_TRACE(k.name);
        // The folder is rebuilt from nothing for each case, so files from one case cannot affect
        // the next.
        fs::remove_all(old);
        fs::create_directories(old);
        for (const auto& [name, content] : k.before) {
            std::string slashed = name;
            // Case names use backslashes; they are turned into separators the filesystem path
            // accepts.
            std::replace(slashed.begin(), slashed.end(), '\\', '/');
            const fs::path path = old / slashed;
            fs::create_directories(path.parent_path());
            WriteFileBytes(path.string(), Text(content));
        }
        const ReplayResult r =
            ReplayPatchData(entry_outcomes::PatchDataOf(k.entry), old.string(), settings);
        // Each case's patch data holds exactly one entry.
        ASSERT_EQ(r.entries.size(), 1u);
        EXPECT_EQ(r.entries[0].result, k.result);
        EXPECT_EQ(r.FileCount(), k.after.size());
        for (const auto& [name, content] : k.after)
            EXPECT_EQ(r.BytesAfter(name), Text(content)) << name;
    }
}

TEST_F(Replay, ACountPastTheEntriesLogsADataErrorWithoutAPath) {
    Bytes data = SerializePatchData({PatchEntry::Attached("\\one.txt", Text("1"))});
    // The first byte is the entry count; raising it to two with one entry present makes the second
    // read fail, logged with an empty path.
    data[0] = 2; // two entries, one present
    const ReplayResult r = ReplayPatchData(data, old.string(), settings);
    EXPECT_EQ(r.runState, -2);
    EXPECT_EQ(r.Log(), "one.txt -> Attached file added successfully!\r\n"
                       " -> Data file error; Opration canceled!\r\n");
    // Data with no count at all is also a data error.
    EXPECT_EQ(ReplayPatchData({}, old.string(), settings).runState, -2) << "empty patch data";
}

TEST_F(Replay, SettingsComeFromUpdateIniAsTheApplierReadsThem) {
    // The key is read regardless of case, and the quotes and trailing space around the value are
    // dropped.
    const Bytes ini = Text("[app]\r\nmainfile = \"bin\\Main.exe\" \r\nSilence=0x1\r\n");
    const ReplaySettings read = ReadReplaySettings(&ini);
    EXPECT_EQ(read.mainFile, "bin\\Main.exe");
    EXPECT_FALSE(read.silence) << "the number a value begins with: 0";
    EXPECT_TRUE(ReadReplaySettings(nullptr).silence) << "Silence is on when missing";
    // With silence off, overwriting readme.txt, which exists, is marked as asking the user.
    settings.silence = false;
    const ReplayResult r = Run({PatchEntry::Attached("\\readme.txt", Text("new"))});
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_TRUE(r.entries[0].asksUser);
}

TEST_F(Replay, ALanguageTableChangesTheWordingNotTheLayout) {
    // Only the [$0407] section is read; "\n" in a value becomes a newline, ID251's empty value is
    // dropped, and ID258's 300 characters exceed the room.
    const Bytes table = Text("[$0409]\r\nID250=wrong language\r\n"
                             "[$0407]\r\nID250=Datei aktualisiert\\nneu\r\nID251=\r\n"
                             "ID258=" +
                             std::string(300, 'x') + "\r\n");
    settings.logTexts = ReadLogTexts(&table, "0407");
    EXPECT_EQ(settings.logTexts.size(), 2u) << "an empty value keeps the built-in text";
    EXPECT_EQ(settings.logTexts.at(258).size(), 259u) << "cut to the room of 260";
    // The update line uses ID250's text; the added line keeps the built-in text, which no table
    // entry replaces.
    const ReplayResult r = Run({Patched("\\App.exe", Text("app version 1"), Text("v2")),
                                PatchEntry::Attached("\\added.txt", Text("a"))});
    EXPECT_EQ(r.Log(), "App.exe -> Datei aktualisiert\nneu\r\n"
                       "added.txt -> Attached file added successfully!\r\n");
}

TEST_F(Replay, ComparisonWithTheNewFolderNamesEachFile) {
    // A sibling of the old folder, so both share one temporary parent.
    const fs::path fresh = old.parent_path() / (old.filename().string() + "-new");
    fs::create_directories(fresh / "bin");
    WriteFileBytes((fresh / "App.exe").string(), Text("app version 2"));
    WriteFileBytes((fresh / "bin" / "core.dll").string(), Text("core version 2"));
    WriteFileBytes((fresh / "extra.txt").string(), Text("extra"));
    const ReplayResult r =
        Run({Patched("\\App.exe", Text("app version 1"), Text("app version 2"))});
    const FolderComparison c = CompareWithFolder(r, fresh.string());
    // The comparison result holds everything checked below, so the folder can go before the
    // checks.
    fs::remove_all(fresh);
    // App.exe is equal; core.dll holds version 1 against version 2; extra.txt exists only in the
    // new folder; readme.txt only in the replayed one.
    EXPECT_EQ(c.equal, 1u);
    EXPECT_EQ(c.differing, std::vector<std::string>{"\\bin\\core.dll"});
    EXPECT_EQ(c.missing, std::vector<std::string>{"\\extra.txt"});
    EXPECT_EQ(c.leftOver, std::vector<std::string>{"\\readme.txt"});
    EXPECT_FALSE(c.Same());
}

} // namespace
