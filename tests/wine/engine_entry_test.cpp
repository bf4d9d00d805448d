// One patch entry applied to a real destination folder: every outcome, what
// is left on disk (content, attributes, times, staged copies, no temporary
// files), the overwrite prompt, and the file checksums.
#include "engine_fixture.h"

#include "../cases/entry_outcomes.h"

#include "patch/file_crc.h"
#include "format/patch_data.h"
#include "patch/run_checkpoint.h"
#include "patch/update_job.h"
#include "wizard/wizard.h"

#include <atomic>
#include <functional>
#include <thread>

using namespace engine_test;

namespace {

using Files = std::map<std::string, std::string>;

const std::string OldText = "hello old world, a few bytes long";
const std::string NewText = "hello new world, a few bytes longer!";

Bytes EntryBytes(const PatchEntry& e) {
    Bytes data;
    AppendPatchEntry(data, e);
    return data;
}

// An entry whose body breaks off with an invalid op byte after a good insert.
Bytes WithInvalidOp(const PatchEntry& e) {
    Bytes data = EntryBytes(e);
    data.pop_back(); // the end byte
    data.push_back(7);
    data.push_back(0);
    return data;
}

PatchEntry WrongNewCrc(PatchEntry e) {
    e.newCrc ^= 1;
    return e;
}

struct EntryCase {
    const char* name;
    Files before; // the destination folder before
    std::vector<std::string> readOnly;
    std::function<Bytes()> data; // the entry's bytes
    int result;
    Files after;       // the whole destination folder after
    Files staged;      // the whole staging folder after
    const char* timed; // a file that must carry the entry's times, or null
};

class ApplyEntry : public EngineFolders {
  protected:
    // Applies data followed by a marker entry; checks the cursor lands on it.
    int Apply(const Bytes& entry, const char* stagingFolder, const UpdateJob* job = nullptr) {
        Bytes data = entry;
        Bytes marker = EntryBytes(PatchFromTo("\\marker", "", ""));
        data.insert(data.end(), marker.begin(), marker.end());
        PatchCursor cursor = {data.data(), data.data() + data.size()};
        int result = ApplyPatchEntry(&cursor, stagingFolder, job);
        if (result != DataError) {
            EXPECT_EQ(cursor.pos, data.data() + entry.size()) << "cursor not at the next entry";
        }
        return result;
    }

    // Fresh folders, the destination holding these files.
    void Fresh(const Files& before) {
        TearDown();
        SetUp();
        for (const auto& [name, content] : before) {
            std::string path = D(name);
            CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
            ASSERT_TRUE(WriteBytes(path, B(content)));
        }
    }

    void ExpectTimes(const std::string& path, const PatchEntry& e) {
        HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE) << path;
        FILETIME created, accessed, written;
        GetFileTime(f, &created, &accessed, &written);
        CloseHandle(f);
        // Creation times are set too, but wine's Linux file systems keep none.
        (void)created;
        EXPECT_EQ(FileTimeOf(written), e.lastWriteTime) << path;
    }
};

TEST_F(ApplyEntry, EveryOutcomeLeavesTheFoldersAsItMust) {
    const PatchEntry update = PatchFromTo("\\sub\\a.txt", OldText, NewText);
    const PatchEntry added = PatchEntry::Attached("\\new\\n.bin", B(std::string("\0\1\2\3", 4)),
                                                  131000000000000000ull, 131100000000000000ull);
    const PatchEntry overwrite =
        PatchEntry::Attached("\\c.txt", B("short"), 130000000000000000ull, 130100000000000000ull);
    const EntryCase cases[] = {
        {"patched file rebuilt, old version staged",
         {{"sub\\a.txt", OldText}},
         {"sub\\a.txt"},
         [&] { return EntryBytes(update); },
         FileUpdated,
         {{"sub\\", ""}, {"sub\\a.txt", NewText}},
         {{"sub\\", ""}, {"sub\\a.txt", OldText}},
         "sub\\a.txt"},
        {"missing file: skipped, its folders made",
         {},
         {},
         [&] { return EntryBytes(PatchFromTo("\\deep\\er\\m.txt", OldText, NewText)); },
         OriginalMissing,
         {{"deep\\", ""}, {"deep\\er\\", ""}},
         {},
         nullptr},
        {"third checksum: untouched",
         {{"sub\\a.txt", "some other version"}},
         {"sub\\a.txt"},
         [&] { return EntryBytes(update); },
         OriginalCrcError,
         {{"sub\\", ""}, {"sub\\a.txt", "some other version"}},
         {},
         nullptr},
        {"already the new version",
         {{"sub\\a.txt", NewText}},
         {},
         [&] { return EntryBytes(update); },
         AlreadyUpdated,
         {{"sub\\", ""}, {"sub\\a.txt", NewText}},
         {},
         nullptr},
        {"rebuilt file fails its checksum: installed file untouched",
         {{"sub\\a.txt", OldText}},
         {},
         [&] { return EntryBytes(WrongNewCrc(update)); },
         UpdatedCrcError,
         {{"sub\\", ""}, {"sub\\a.txt", OldText}},
         {},
         nullptr},
        {"invalid op byte in the middle of the body",
         {{"sub\\a.txt", OldText}},
         {},
         [&] { return WithInvalidOp(update); },
         DataError,
         {{"sub\\", ""}, {"sub\\a.txt", OldText}},
         {},
         nullptr},
        {"copy op beyond the old file",
         {{"sub\\a.txt", OldText}},
         {},
         [&] {
             PatchEntry e = update;
             e.ops = {PatchOp::CopyOf(4, static_cast<uint32_t>(OldText.size()) - 3)};
             return EntryBytes(e);
         },
         DataError,
         {{"sub\\", ""}, {"sub\\a.txt", OldText}},
         {},
         nullptr},
        {"attached file added",
         {},
         {},
         [&] { return EntryBytes(added); },
         AttachedAdded,
         {{"new\\", ""}, {"new\\n.bin", std::string("\0\1\2\3", 4)}},
         {},
         "new\\n.bin"},
        {"attached file overwrites a longer one silently",
         {{"c.txt", "a much longer old content"}},
         {},
         [&] { return EntryBytes(overwrite); },
         AttachedOverwritten,
         {{"c.txt", "short"}},
         {{"c.txt", "a much longer old content"}},
         "c.txt"},
        {"attached file that already holds these bytes: left alone, nothing staged",
         {{"c.txt", "short"}},
         {},
         [&] { return EntryBytes(overwrite); },
         AlreadyUpdated,
         {{"c.txt", "short"}},
         {},
         nullptr},
        {"attached file in a folder that cannot be made: nothing written, no temporary file",
         {{"blocker", "a file where the folder would go"}},
         {},
         [&] { return EntryBytes(PatchEntry::Attached("\\blocker\\n.txt", B("n"))); },
         ReplaceFailed,
         {{"blocker", "a file where the folder would go"}},
         {},
         nullptr},
        {"attached bytes with a wrong checksum: nothing written",
         {},
         {},
         [&] { return EntryBytes(WrongNewCrc(overwrite)); },
         AttachedCrcError,
         {},
         {},
         nullptr},
        {"attached bytes with a wrong checksum: existing file kept",
         {{"c.txt", "old"}},
         {},
         [&] { return EntryBytes(WrongNewCrc(overwrite)); },
         AttachedCrcError,
         {{"c.txt", "old"}},
         {},
         nullptr},
    };
    for (const EntryCase& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(Fresh(k.before));
        for (const std::string& name : k.readOnly)
            SetFileAttributesA(D(name).c_str(), FILE_ATTRIBUTE_READONLY);
        Bytes data = k.data();
        EXPECT_EQ(Apply(data, staging.c_str()), k.result);
        EXPECT_EQ(Tree(dest), k.after);
        EXPECT_EQ(Tree(staging), k.staged);
        for (const std::string& name : k.readOnly)
            EXPECT_EQ(GetFileAttributesA(D(name).c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << name;
        if (k.timed) {
            PatchCursor c = {data.data(), data.data() + data.size()};
            PatchEntryHeader h;
            ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
            PatchEntry times;
            times.creationTime = h.creationTime;
            times.lastWriteTime = h.lastWriteTime;
            ExpectTimes(D(k.timed), times);
        }
    }
}

// The same table runs natively through verify's replay.
TEST_F(ApplyEntry, EveryEntryOutcomeAsVerifyPredictsIt) {
    for (const entry_outcomes::Case& k : entry_outcomes::Cases()) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(Fresh(k.before));
        EXPECT_EQ(Apply(k.entry, staging.c_str()), k.result);
        Files files;
        for (const auto& [name, content] : Tree(dest))
            if (name.back() != '\\')
                files[name] = content;
        EXPECT_EQ(files, k.after);
    }
}

// A device name or a trailing dot or blank names no file of the destination.
TEST_F(ApplyEntry, PathsThatLeaveTheDestinationOrNameNoFileAreRefusedBeforeAnythingIsMade) {
    const char* paths[] = {"\\..\\escape\\x.txt", "\\sub\\..\\..\\escape\\x.txt",
                           "\\C:\\escape\\x.txt", "\\\\server\\share\\x.txt",
                           "\\sub\\\\x.txt",      "\\sub\\x.txt:stream",
                           "\\sub\\NUL.txt",      "\\sub.\\x.txt"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        for (bool attached : {true, false}) {
            PatchEntry e = attached ? PatchEntry::Attached(path, B("evil"))
                                    : PatchFromTo(path, OldText, NewText);
            EXPECT_EQ(Apply(EntryBytes(e), staging.c_str()), DataError);
            EXPECT_EQ(Tree(dest), Files{});
            Files rootNow = Tree(root);
            EXPECT_EQ(rootNow.count("escape\\"), 0u);
            EXPECT_EQ(rootNow.count("x.txt"), 0u);
        }
    }
}

TEST_F(ApplyEntry, AFileHeldOpenWithoutSharingIsAccessDenied) {
    ASSERT_TRUE(WriteBytes(D("held.txt"), B(OldText)));
    HANDLE held = CreateFileA(D("held.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Apply(EntryBytes(PatchFromTo("\\held.txt", OldText, NewText)), staging.c_str()),
              AccessDenied);
    CloseHandle(held);
    EXPECT_EQ(ReadText(D("held.txt")), OldText);
    EXPECT_TRUE(TempFilesInDest().empty());
}

// The staged copy cannot be made (the staging folder's place is taken by a
// file): nothing is replaced, because a rollback could not bring it back.
TEST_F(ApplyEntry, NoReplaceWithoutAStagedCopy) {
    ASSERT_TRUE(WriteBytes(staging, B("not a folder")));
    ASSERT_TRUE(WriteBytes(D("a.txt"), B(OldText)));
    ASSERT_TRUE(WriteBytes(D("c.txt"), B("old")));
    EXPECT_EQ(Apply(EntryBytes(PatchFromTo("\\a.txt", OldText, NewText)), staging.c_str()),
              ReplaceFailed);
    EXPECT_EQ(Apply(EntryBytes(PatchEntry::Attached("\\c.txt", B("new"))), staging.c_str()),
              ReplaceFailed);
    EXPECT_EQ(Tree(dest), (Files{{"a.txt", OldText}, {"c.txt", "old"}}));
}

// A staged copy that is already there holds an older version (an earlier
// entry of the same file, or a run that was interrupted): it is the one a
// rollback must bring back, so it is never replaced.
TEST_F(ApplyEntry, AnOlderStagedCopyIsKept) {
    CreateDirectoryA(staging.c_str(), nullptr);
    ASSERT_TRUE(WriteBytes(staging + "\\a.txt", B("the version before both")));
    ASSERT_TRUE(WriteBytes(staging + "\\c.txt", B("c before both")));
    ASSERT_TRUE(WriteBytes(D("a.txt"), B(OldText)));
    ASSERT_TRUE(WriteBytes(D("c.txt"), B("c in between")));
    EXPECT_EQ(Apply(EntryBytes(PatchFromTo("\\a.txt", OldText, NewText)), staging.c_str()),
              FileUpdated);
    EXPECT_EQ(Apply(EntryBytes(PatchEntry::Attached("\\c.txt", B("c new"))), staging.c_str()),
              AttachedOverwritten);
    EXPECT_EQ(Tree(dest), (Files{{"a.txt", NewText}, {"c.txt", "c new"}}));
    EXPECT_EQ(Tree(staging),
              (Files{{"a.txt", "the version before both"}, {"c.txt", "c before both"}}));
}

// The rebuilt file is proven by the checksum of the bytes as they are
// written: a body that rebuilds other bytes than those the entry's new
// checksum stands for (an insert or a difference changed in the patch data)
// is refused, late in a file written in several pieces as early in one,
// and nothing is staged or replaced. The same bodies unchanged update it.
TEST_F(ApplyEntry, ABodyThatRebuildsOtherBytesIsRefusedAndNothingIsReplaced) {
    std::string oldContent(700000, '\0'); // several rebuild buffers
    for (size_t i = 0; i < oldContent.size(); ++i)
        oldContent[i] = static_cast<char>(i * 2654435761u >> 24);
    for (const size_t at : {size_t(3), size_t(690000)}) {
        std::string newContent = oldContent;
        newContent.replace(at, 5, "fresh");
        PatchEntry ops = PatchFromTo("\\f.bin", oldContent, newContent);
        ops.ops = {PatchOp::CopyOf(uint32_t(at), 0), PatchOp::InsertOf(B("fresh")),
                   PatchOp::CopyOf(uint32_t(oldContent.size() - at - 5), uint32_t(at + 5))};
        PatchEntry diff = ops;
        diff.ops.clear();
        std::vector<uint8_t> differences(oldContent.size());
        for (size_t i = 0; i < differences.size(); ++i)
            differences[i] = static_cast<uint8_t>(newContent[i] - oldContent[i]);
        const DiffStep whole{0, uint32_t(oldContent.size()), 0};
        diff.body = WriteDiffBody({whole}, differences, {});
        PatchEntry wrongInsert = ops;
        wrongInsert.ops[1] = PatchOp::InsertOf(B("frEsh"));
        PatchEntry wrongDifference = diff;
        differences[at + 2] ^= 0x20;
        wrongDifference.body = WriteDiffBody({whole}, differences, {});
        const struct {
            const char* name;
            const PatchEntry& entry;
            int result;
            const std::string& after;
        } cases[] = {{"ops", ops, FileUpdated, newContent},
                     {"difference body", diff, FileUpdated, newContent},
                     {"an insert changed", wrongInsert, UpdatedCrcError, oldContent},
                     {"a difference changed", wrongDifference, UpdatedCrcError, oldContent}};
        for (const auto& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " at " + std::to_string(at));
            ASSERT_NO_FATAL_FAILURE(Fresh({{"f.bin", oldContent}}));
            EXPECT_EQ(Apply(EntryBytes(k.entry), staging.c_str()), k.result);
            EXPECT_TRUE(ReadText(D("f.bin")) == k.after);
            EXPECT_TRUE(TempFilesInDest().empty());
            const Files staged = k.result == FileUpdated ? Files{{"f.bin", oldContent}} : Files{};
            EXPECT_TRUE(Tree(staging) == staged);
        }
    }
}

// A rebuilt or attached file whose flush fails may not be on the disk: it
// replaces nothing, and no temporary file is left. The installed file and
// the staging folder are as they were; once flushes work, the same entries
// update.
TEST_F(ApplyEntry, AFileWhoseFlushFailsReplacesNothing) {
    const std::string oldContent(200000, 'o');
    std::string newContent = oldContent;
    newContent.replace(1000, 5, "fresh");
    const PatchEntry ops = PatchFromTo("\\f.bin", oldContent, newContent);
    PatchEntry diff = ops;
    diff.ops.clear();
    std::vector<uint8_t> differences(oldContent.size());
    for (size_t i = 0; i < differences.size(); ++i)
        differences[i] = static_cast<uint8_t>(newContent[i] - oldContent[i]);
    diff.body = WriteDiffBody({DiffStep{0, uint32_t(oldContent.size()), 0}}, differences, {});
    const PatchEntry attached = PatchEntry::Attached("\\f.bin", B(newContent));
    const struct {
        const char* name;
        const PatchEntry& entry;
        int updated;
    } cases[] = {{"ops", ops, FileUpdated},
                 {"difference body", diff, FileUpdated},
                 {"attached", attached, AttachedOverwritten}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NO_FATAL_FAILURE(Fresh({{"f.bin", oldContent}}));
        SetEnvironmentVariableA("TARVELION_TEST_FLUSH_FAILS", "1");
        const int failed = Apply(EntryBytes(k.entry), staging.c_str());
        SetEnvironmentVariableA("TARVELION_TEST_FLUSH_FAILS", nullptr);
        EXPECT_EQ(failed, ReplaceFailed);
        EXPECT_TRUE(ReadText(D("f.bin")) == oldContent);
        EXPECT_TRUE(TempFilesInDest().empty());
        EXPECT_TRUE(Tree(staging).empty());
        EXPECT_EQ(Apply(EntryBytes(k.entry), staging.c_str()), k.updated);
        EXPECT_TRUE(ReadText(D("f.bin")) == newContent);
    }
}

// A new file appears whole or not at all: at no moment does its name hold
// part of its bytes.
TEST_F(ApplyEntry, ANewFileAppearsOnlyWhenWhole) {
    static std::string watched;
    static std::vector<std::string> seen;
    watched = D("n.bin");
    seen.clear();
    RunCheckpoint = [](int checkpoint, const char*) {
        seen.push_back(std::to_string(checkpoint) + (Exists(watched) ? " there" : " absent"));
    };
    int result = Apply(EntryBytes(PatchEntry::Attached("\\n.bin", B(std::string(300000, 'n')))),
                       staging.c_str());
    RunCheckpoint = nullptr;
    EXPECT_EQ(result, AttachedAdded);
    EXPECT_EQ(seen, (std::vector<std::string>{std::to_string(CheckpointRebuilt) + " absent",
                                              std::to_string(CheckpointReplaced) + " there"}));
    EXPECT_EQ(ReadText(D("n.bin")), std::string(300000, 'n'));
    EXPECT_TRUE(TempFilesInDest().empty());
}

// Answers the message box that the applier shows on this process's desktop:
// checks its text, then presses the button.
BOOL CALLBACK CollectText(HWND child, LPARAM text) {
    char t[1024];
    GetWindowTextA(child, t, sizeof t);
    *reinterpret_cast<std::string*>(text) += std::string(t) + "|";
    return TRUE;
}

struct PromptAnswerer {
    std::atomic<bool> seen{false};
    std::string text;
    std::thread thread;

    PromptAnswerer(int button) {
        thread = std::thread([this, button] {
            for (int i = 0; i < 500; ++i) {
                HWND box = FindWindowA("#32770", "Tarvelion");
                if (box) {
                    EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&text));
                    seen = true;
                    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
                    return;
                }
                Sleep(20);
            }
        });
    }
};

TEST_F(ApplyEntry, OverwritePromptDecidesWhenNotSilent) {
    struct Case {
        int button;
        int result;
        std::string content;
        Files staged;
    } cases[] = {
        {IDYES, AttachedOverwritten, "new bytes", {{"c.txt", "old bytes, longer"}}},
        {IDNO, AttachedSkipped, "old bytes, longer", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.button);
        TearDown();
        SetUp();
        Silence = 0;
        // The progress dialog's question, as its job hands it to the engine.
        UpdateJob job{};
        job.mayOverwrite = AskOverwrite;
        ASSERT_TRUE(WriteBytes(D("c.txt"), B("old bytes, longer")));
        int result;
        std::string prompt;
        bool seen;
        {
            PromptAnswerer answerer(k.button);
            result = Apply(EntryBytes(PatchEntry::Attached("\\c.txt", B("new bytes"))),
                           staging.c_str(), &job);
            answerer.thread.join();
            seen = answerer.seen;
            prompt = answerer.text;
        }
        EXPECT_TRUE(seen);
        EXPECT_NE(
            prompt.find("Attached file existed, press Yes to overwite it, or No to skip.\r\n" +
                        D("c.txt")),
            std::string::npos)
            << prompt;
        EXPECT_EQ(result, k.result);
        EXPECT_EQ(ReadText(D("c.txt")), k.content);
        EXPECT_EQ(Tree(staging), k.staged);
        EXPECT_TRUE(TempFilesInDest().empty());
    }
}

TEST_F(ApplyEntry, ResultSummaryIsTheOrOfTheResults) {
    struct Case {
        const char* name;
        std::vector<std::function<PatchEntry()>> entries;
        unsigned summary;
    } cases[] = {
        {"added and updated",
         {[] { return PatchEntry::Attached("\\n.txt", B("n")); },
          [] { return PatchFromTo("\\a.txt", OldText, NewText); }},
         0x0003},
        {"updated and already updated",
         {[] { return PatchFromTo("\\a.txt", OldText, NewText); },
          [] { return PatchFromTo("\\a.txt", OldText, NewText); }},
         0x8022},
        {"missing and data error",
         {[] { return PatchFromTo("\\gone.txt", OldText, NewText); },
          [] { return PatchEntry::Attached("\\..\\x", B("x")); }},
         0x8088},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        ASSERT_TRUE(WriteBytes(D("a.txt"), B(OldText)));
        for (const auto& make : k.entries)
            Apply(EntryBytes(make()), staging.c_str());
        EXPECT_EQ(ResultSummary, k.summary);
    }
}

class FileChecksum : public EngineFolders {};

TEST_F(FileChecksum, ByPathAndByHandle) {
    struct Case {
        std::string content;
        uint32_t crc;
    } cases[] = {{"123456789", 0xFC891918u}, {"", 0}, {"a", CrcOf("a")}};
    for (const Case& k : cases) {
        ASSERT_TRUE(WriteBytes(D("f"), B(k.content)));
        EXPECT_EQ(FileCrcOfPath(D("f").c_str()), k.crc) << k.content;
    }
    EXPECT_EQ(FileCrcOfPath(D("missing").c_str()), 0u);

    ASSERT_TRUE(WriteBytes(D("f"), B("123456789")));
    HANDLE f = CreateFileA(D("f").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileCrcOfPath(D("f").c_str()), 0u) << "held open without sharing";
    SetFilePointer(f, 3, nullptr, FILE_BEGIN);
    EXPECT_EQ(FileCrcOfHandle(f), 0xFC891918u);
    EXPECT_EQ(SetFilePointer(f, 0, nullptr, FILE_CURRENT), 3u);
    char c = 0;
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(f, &c, 1, &got, nullptr));
    EXPECT_EQ(c, '4');
    CloseHandle(f);
}

TEST_F(FileChecksum, AHandleThatCannotBeMappedGivesZeroWithoutReading) {
    ASSERT_TRUE(WriteBytes(D("f"), B("123456789")));
    HANDLE f = CreateFileA(D("f").c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    EXPECT_EQ(FileCrcOfHandle(f), 0u);
    CloseHandle(f);
}

TEST_F(FileChecksum, AFileLargerThanOneViewIsCheckedWhole) {
    std::string big(40u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 2654435761u >> 24);
    ASSERT_TRUE(WriteBytes(D("big"), B(big)));
    EXPECT_EQ(FileCrcOfPath(D("big").c_str()), CrcOf(big));
}

// With the address space taken but for ranges of 1 MiB, a view of 16 MiB
// cannot be had: the file is checked in smaller views, not given up.
TEST_F(FileChecksum, AFileIsCheckedWholeWhereOnlySmallRangesAreFree) {
    std::string big(40u << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 2654435761u >> 24);
    ASSERT_TRUE(WriteBytes(D("big"), B(big)));
    const uint32_t expected = CrcOf(big);
    std::string().swap(big);
    std::vector<void*> taken;
    for (SIZE_T piece = SIZE_T(64) << 20; piece >= (SIZE_T(1) << 20); piece /= 2)
        while (void* p = VirtualAlloc(nullptr, piece, MEM_RESERVE, PAGE_NOACCESS))
            taken.push_back(p);
    // One range of 1 MiB for the views, and none of 2 MiB or more.
    VirtualFree(taken.back(), 0, MEM_RELEASE);
    taken.pop_back();
    const bool noLargeRange =
        VirtualAlloc(nullptr, 2u << 20, MEM_RESERVE, PAGE_NOACCESS) == nullptr;
    const uint32_t crc = FileCrcOfPath(D("big").c_str());
    for (void* p : taken)
        VirtualFree(p, 0, MEM_RELEASE);
    ASSERT_TRUE(noLargeRange);
    EXPECT_EQ(crc, expected);
}

} // namespace

namespace {

// Run by engine_permissions.sh as an ordinary user (wine as root writes past
// Unix permissions): ENGINE_LOCKED_DEST names a destination folder whose
// subfolder "locked" holds a.txt and c.txt and may not be written to, so the
// final replace fails after the rebuilt file was verified and staged.
TEST(LockedFolder, AReplaceThatFailsLeavesTheInstalledFileAsItWas) {
    char folder[MAX_PATH];
    if (!GetEnvironmentVariableA("ENGINE_LOCKED_DEST", folder, MAX_PATH))
        GTEST_SKIP() << "needs an ordinary user: run by engine_permissions.sh";
    BuildCrcTable();
    ProgramInstance = GetModuleHandleA(nullptr);
    Silence = 1;
    lstrcpynA(RunDestination, folder, MAX_PATH);
    const std::string dest = folder, staging = dest + "\\staging";
    struct Case {
        const char* name;
        std::function<PatchEntry(const std::string&)> entry;
    } cases[] = {
        {"a.txt",
         [](const std::string& old) { return PatchFromTo("\\locked\\a.txt", old, old + "+"); }},
        {"c.txt",
         [](const std::string&) { return PatchEntry::Attached("\\locked\\c.txt", B("new")); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::string target = dest + "\\locked\\" + k.name;
        const std::string before = ReadText(target);
        ASSERT_NE(before, "<missing>");
        Bytes data;
        AppendPatchEntry(data, k.entry(before));
        PatchCursor cursor = {data.data(), data.data() + data.size()};
        EXPECT_EQ(ApplyPatchEntry(&cursor, staging.c_str(), nullptr), ReplaceFailed);
        EXPECT_EQ(ReadText(target), before);
        // Nothing was replaced, so there is no previous version to keep: a
        // staged copy left here would have a rollback write over a file
        // that may well be locked, and put a copy in the backup.
        EXPECT_FALSE(Exists(staging + "\\locked\\" + k.name)) << "the staged copy is dropped";
        for (const auto& [name, content] : Tree(dest))
            EXPECT_NE(name.rfind("PCH", 0), 0u) << "temporary file left: " << name;
    }
}

} // namespace
