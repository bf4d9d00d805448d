#include <cstring>
#include <gtest/gtest.h>
#include "cli/commands.h"
#include "diff_data.h"
#include "diff/folder_diff.h"
#include "diff/matcher.h"
#include "diff/parallel_for.h"
#include "diff/suffix_index.h"
#include "diff/tree_listing.h"
#include "package/package_files.h"
#include "format/crc32.h"
#include "format/package_format.h"
#include "format/base_diff_body.h"
#include "format/diff_body.h"
#include "format/patch_data.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;
using diff_data::EditedCopy;
using diff_data::MostFreshBytes;
using diff_data::RandomBytes;

Bytes Join(const Bytes& a, const Bytes& b) {
    Bytes out = a;
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

// Rebuilds the new file from the ops, checking every op against the rules a
// patch body must keep: copies inside the old file, nothing empty.
Bytes Rebuild(const std::vector<MatchOp>& ops, const Bytes& oldBytes, const Bytes& newBytes) {
    Bytes out;
    for (const MatchOp& op : ops) {
        EXPECT_GT(op.length, 0u);
        if (op.kind == MatchOp::Copy) {
            EXPECT_LE(uint64_t(op.offset) + op.length, oldBytes.size())
                << "copy leaves the old file";
            if (uint64_t(op.offset) + op.length > oldBytes.size())
                return out;
            out.insert(out.end(), oldBytes.begin() + op.offset,
                       oldBytes.begin() + op.offset + op.length);
        } else {
            EXPECT_LE(uint64_t(op.offset) + op.length, newBytes.size());
            if (uint64_t(op.offset) + op.length > newBytes.size())
                return out;
            out.insert(out.end(), newBytes.begin() + op.offset,
                       newBytes.begin() + op.offset + op.length);
        }
    }
    return out;
}

size_t InsertedBytes(const std::vector<MatchOp>& ops) {
    size_t n = 0;
    for (const MatchOp& op : ops)
        if (op.kind == MatchOp::Insert)
            n += op.length;
    return n;
}

struct MatchCase {
    const char* name;
    std::function<Bytes()> oldBytes;
    std::function<Bytes(const Bytes&)> newBytes;
    // The most literal bytes a matcher worth the name needs for this pair.
    std::function<size_t(const Bytes&, const Bytes&)> mostInserted;
};

Bytes Changed(Bytes b, size_t at, size_t count, uint32_t seed) {
    Bytes noise = RandomBytes(count, seed);
    for (size_t i = 0; i < count; i++)
        b[at + i] ^= noise[i] | 1; // every byte really differs
    return b;
}

// Many stretches of the parse, so that they meet in the middle of matches.
const size_t Big = 6u << 20;

std::vector<MatchCase> MatchCases() {
    auto none = [](const Bytes&, const Bytes&) { return size_t(0); };
    auto all = [](const Bytes&, const Bytes& n) { return n.size(); };
    return {
        {"both empty", [] { return Bytes(); }, [](const Bytes&) { return Bytes(); }, none},
        {"old empty", [] { return Bytes(); }, [](const Bytes&) { return RandomBytes(100, 1); },
         all},
        {"new empty", [] { return RandomBytes(5000, 2); }, [](const Bytes&) { return Bytes(); },
         none},
        {"equal", [] { return RandomBytes(10000, 3); }, [](const Bytes& o) { return o; }, none},
        {"shorter than a copy op pays for", [] { return RandomBytes(10, 4); },
         [](const Bytes& o) { return Join(o, o); }, all},
        {"appended", [] { return RandomBytes(10000, 5); },
         [](const Bytes& o) { return Join(o, RandomBytes(500, 6)); },
         [](const Bytes&, const Bytes&) { return size_t(500); }},
        {"prepended", [] { return RandomBytes(10000, 7); },
         [](const Bytes& o) { return Join(RandomBytes(500, 8), o); },
         [](const Bytes&, const Bytes&) { return size_t(500); }},
        {"changed middle", [] { return RandomBytes(100000, 9); },
         [](const Bytes& o) { return Changed(o, 50001, 100, 10); },
         [](const Bytes&, const Bytes&) { return size_t(100); }},
        {"totally different", [] { return RandomBytes(20000, 11); },
         [](const Bytes&) { return RandomBytes(30000, 12); }, all},
        {"halves swapped", [] { return RandomBytes(20000, 13); },
         [](const Bytes& o) {
             Bytes n(o.begin() + 10000, o.end());
             n.insert(n.end(), o.begin(), o.begin() + 10000);
             return n;
         },
         none},
        {"one value repeated", [] { return Bytes(1 << 20, 0); },
         [](const Bytes& o) { return Join(Join(Bytes(7, 1), o), Bytes(33, 0)); },
         // the ones, and zeros past what one copy gives: where nearly every
         // byte is zero, a zero costs less as a literal than a copy op
         [](const Bytes&, const Bytes&) { return size_t(7 + 64); }},
        {"large with scattered edits", [] { return RandomBytes(Big, 14); },
         [](const Bytes& o) { return EditedCopy(o, 2000, 300, 15); },
         // every edit costs its fresh bytes, under 300, and a short match
         // at each end that is not worth its copy op
         [](const Bytes&, const Bytes&) { return 2000 * (MostFreshBytes(300) + 24); }},
    };
}

const MatchMode Modes[] = {MatchMode::Cheapest, MatchMode::Greedy};

TEST(Matcher, OpsRebuildTheNewBytesExactlyAndShareWhatTheOldHas) {
    for (const MatchCase& c : MatchCases()) {
        const Bytes oldBytes = c.oldBytes();
        const Bytes newBytes = c.newBytes(oldBytes);
        for (MatchMode mode : Modes) {
            SCOPED_TRACE(std::string(c.name) + (mode == MatchMode::Greedy ? ", greedy" : ""));
            const std::vector<MatchOp> ops = MatchFiles(oldBytes.data(), oldBytes.size(),
                                                        newBytes.data(), newBytes.size(), {mode});
            EXPECT_TRUE(Rebuild(ops, oldBytes, newBytes) == newBytes);
            EXPECT_LE(InsertedBytes(ops), c.mostInserted(oldBytes, newBytes));
            for (size_t i = 1; i < ops.size(); i++) {
                EXPECT_FALSE(ops[i].kind == MatchOp::Insert && ops[i - 1].kind == MatchOp::Insert)
                    << "two inserts in a row at op " << i;
                EXPECT_FALSE(ops[i].kind == MatchOp::Copy && ops[i - 1].kind == MatchOp::Copy &&
                             ops[i - 1].offset + ops[i - 1].length == ops[i].offset)
                    << "a copy goes on where the one before ended at op " << i;
            }
        }
    }
}

bool SameOps(const std::vector<MatchOp>& a, const std::vector<MatchOp>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const MatchOp& x, const MatchOp& y) {
                          return x.kind == y.kind && x.length == y.length && x.offset == y.offset;
                      });
}

TEST(Matcher, TheOpsDoNotDependOnTheThreads) {
    const Bytes oldBytes = RandomBytes(3u << 20, 40);
    const Bytes newBytes = EditedCopy(oldBytes, 500, 200, 41);
    for (MatchMode mode : Modes) {
        const std::vector<MatchOp> one = MatchFiles(oldBytes.data(), oldBytes.size(),
                                                    newBytes.data(), newBytes.size(), {mode, 1});
        for (unsigned threads : {2u, 5u, 0u}) {
            SCOPED_TRACE(threads);
            EXPECT_TRUE(SameOps(one, MatchFiles(oldBytes.data(), oldBytes.size(), newBytes.data(),
                                                newBytes.size(), {mode, threads})));
        }
    }
}

// The serialized ops of a parse compressed as the package compresses them.
size_t CompressedOps(const std::vector<MatchOp>& ops, const Bytes& newBytes) {
    Bytes data;
    for (const MatchOp& op : ops) {
        data.push_back(op.kind == MatchOp::Copy ? 1 : 2);
        for (int i = 0; i < 4; i++)
            data.push_back(uint8_t(op.length >> (8 * i)));
        if (op.kind == MatchOp::Copy) {
            for (int i = 0; i < 4; i++)
                data.push_back(uint8_t(op.offset >> (8 * i)));
        } else {
            data.insert(data.end(), newBytes.begin() + op.offset,
                        newBytes.begin() + op.offset + op.length);
        }
    }
    return CompressStream(data).size();
}

// A new build of a program: code moved as a whole, with small clusters of
// changed pointers every few hundred bytes, a few unchanged bytes between
// them. The greedy parse gives up the short runs between the pointers; the
// cheapest one stays on the diagonal across them and must beat it.
TEST(Matcher, TheCheapestParseCompressesSmallerThanTheGreedyOne) {
    Bytes oldBytes = RandomBytes(1u << 20, 50);
    for (size_t i = 0; i < oldBytes.size(); i++)
        oldBytes[i] &= 0x3F; // code is far from random
    Bytes newBytes(oldBytes.begin() + 1000, oldBytes.end());
    std::mt19937 random(51);
    for (size_t at = 100; at + 64 < newBytes.size(); at += 150 + random() % 300)
        for (size_t pointer = 0; pointer < 3; pointer++)
            for (size_t i = 0; i < 4; i++)
                newBytes[at + pointer * 14 + i] = uint8_t(random());
    const auto size = [&](MatchMode mode) {
        const std::vector<MatchOp> ops =
            MatchFiles(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), {mode});
        EXPECT_TRUE(Rebuild(ops, oldBytes, newBytes) == newBytes);
        return CompressedOps(ops, newBytes);
    };
    const size_t cheapest = size(MatchMode::Cheapest), greedy = size(MatchMode::Greedy);
    EXPECT_LT(cheapest, greedy - greedy / 50) << "cheapest " << cheapest << ", greedy " << greedy;
}

// A short run that the old file holds in three places is copied from the
// lowest of them, so that equal ops repeat.
TEST(Matcher, AShortCopyTakesTheLowestOffsetThatHoldsItsBytes) {
    Bytes oldBytes = RandomBytes(100000, 60);
    const Bytes run = RandomBytes(24, 61);
    for (size_t at : {50000, 30000, 70000})
        std::copy(run.begin(), run.end(), oldBytes.begin() + at);
    const Bytes newBytes = Join(Join(RandomBytes(3000, 62), run), RandomBytes(3000, 63));
    const std::vector<MatchOp> ops =
        MatchFiles(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size());
    EXPECT_TRUE(Rebuild(ops, oldBytes, newBytes) == newBytes);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1].kind, MatchOp::Copy);
    EXPECT_EQ(ops[1].length, run.size());
    EXPECT_EQ(ops[1].offset, 30000u);
}

// The index stores each sorted suffix in three bytes while the old file's
// offsets fit in 24 bits, and in four beyond: at either width it must find a
// run where the old file holds it, the whole run or as much of it as exists,
// and the lowest of several places.
TEST(SuffixIndex, FindsRunsAndTheirLowestOffsetAtEitherWidth) {
    struct Case {
        const char* name;
        size_t oldSize;
        size_t rankBytes;
    };
    const Case cases[] = {
        {"offsets of 24 bits", 200000, 3},
        {"offsets past 24 bits", (size_t(1) << 24) + 200000, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes oldBytes = RandomBytes(c.oldSize, 70);
        // Runs planted in the last 100000 bytes, past 2^24 in the large file.
        const size_t base = c.oldSize - 100000;
        const Bytes run = RandomBytes(40, 71);
        for (size_t at : {base + 60000, base + 20000, base + 90000})
            std::copy(run.begin(), run.end(), oldBytes.begin() + at);
        const Bytes unique(oldBytes.begin() + base + 45000, oldBytes.begin() + base + 45064);
        Bytes edited = unique;
        edited[30] ^= 0xFF;

        const SuffixIndex index(oldBytes.data(), oldBytes.size());
        EXPECT_EQ(index.RankBytes(), c.rankBytes);
        const OldMatch whole = index.Longest(unique.data(), unique.size());
        EXPECT_EQ(whole.offset, base + 45000);
        EXPECT_EQ(whole.length, unique.size());
        const OldMatch part = index.Longest(edited.data(), edited.size());
        EXPECT_EQ(part.offset, base + 45000);
        EXPECT_EQ(part.length, 30u);
        EXPECT_EQ(index.LowestOffset(run.data(), run.size()), base + 20000);
        // The file's last bytes: a suffix that ends the old file.
        const Bytes tail(oldBytes.end() - 16, oldBytes.end());
        const OldMatch end = index.Longest(tail.data(), tail.size());
        EXPECT_EQ(end.offset, c.oldSize - 16);
        EXPECT_EQ(end.length, 16u);
    }
}

// --- the folder diff ---------------------------------------------------------

void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

Bytes Text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Sets the last-write time of a file to a whole second after 1970.
void SetLastWrite(const fs::path& path, int64_t unixSeconds) {
#ifdef _WIN32
    HANDLE h = CreateFileW(path.wstring().c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    const uint64_t t = UnixTimeToFileTime(unixSeconds, 0);
    FILETIME ft = {DWORD(t), DWORD(t >> 32)};
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
#else
    timespec times[2] = {{unixSeconds, 0}, {unixSeconds, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
#endif
}

struct ReadEntry {
    PatchEntryHeader header;
    size_t offset; // where the entry starts in the patch data
    int bodyKind;  // the body's first byte
    bool attached;
    Bytes content;        // attached bytes, or the rebuilt file
    std::string basePath; // the old file it was rebuilt from, when not its own
};

int CollectWrite(void* context, const uint8_t* bytes, uint32_t size) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
    return 1;
}

int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    std::memcpy(to, static_cast<const Bytes*>(context)->data() + offset, size);
    return 1;
}

// Either kind of patched body, as the applier tells them apart.
int RunBody(PatchCursor* cursor, const Bytes& old, Bytes* out) {
    OldFileAccess access = {ReadOld, const_cast<Bytes*>(&old), uint32_t(old.size())};
    uint8_t buffer[4096];
    if (!IsDiffBodyKind(PeekBodyKind(cursor)))
        return RunPatchOps(cursor, &access, buffer, sizeof buffer, CollectWrite, out);
    return RunDiffBody(cursor, &access, buffer, sizeof buffer, CollectWrite, out);
}

// The old folder's file that a relative path names, case aside, as on Windows.
fs::path OldFileOf(const std::string& relativePath, const fs::path& oldFolder) {
    auto lower = [](std::string t) {
        std::transform(t.begin(), t.end(), t.begin(), [](char c) { return char(std::tolower(c)); });
        return t;
    };
    for (const TreeFile& f : ListTree(oldFolder.string()))
        if (lower(f.relativePath) == lower(relativePath))
            return f.hostPath;
    ADD_FAILURE() << relativePath << " has no old file";
    return oldFolder / "missing";
}

// Walks the patch data with the applier's reader and rebuilds each patched
// file from the old folder's bytes, as the applier would.
std::vector<ReadEntry> ReadBack(const Bytes& data, const fs::path& oldFolder) {
    std::vector<ReadEntry> out;
    PatchCursor cursor = {data.data(), data.data() + data.size()};
    unsigned count = 0;
    EXPECT_EQ(ReadPatchCount(&cursor, &count), PatchOk);
    for (unsigned i = 0; i < count; i++) {
        ReadEntry e{};
        e.offset = size_t(cursor.pos - data.data());
        if (ReadEntryHeader(&cursor, &e.header) != PatchOk) {
            ADD_FAILURE() << "entry " << i << " has no header";
            return out;
        }
        e.bodyKind = PeekBodyKind(&cursor);
        e.attached = e.bodyKind == BodyAttached;
        if (e.attached) {
            PatchCursor bytes;
            uint32_t size = 0;
            EXPECT_EQ(ReadAttachedBody(&cursor, &bytes, &size), PatchOk);
            EXPECT_EQ(CursorCopy(&bytes, size, CollectWrite, &e.content), 1);
        } else {
            char base[PathRoom];
            std::strcpy(base, e.header.relativePath);
            size_t length = 0;
            if (PeekBodyKind(&cursor) == BodyBaseDiff) {
                EXPECT_EQ(ReadBaseOfBody(&cursor, base, &length), PatchOk);
                e.basePath = base;
            }
            const Bytes old = ReadFileBytes(OldFileOf(base, oldFolder).string());
            EXPECT_EQ(CrcOfBytes(old.data(), old.size()), e.header.oldCrc);
            EXPECT_EQ(RunBody(&cursor, old, &e.content), PatchOk);
        }
        out.push_back(e);
    }
    EXPECT_EQ(cursor.pos, cursor.end) << "bytes after the last entry";
    return out;
}

struct FolderDiff : ::testing::Test {
    fs::path root;
    fs::path oldDir, newDir;

    void SetUp() override {
        BuildCrcTable();
        // A folder of this run's own: another build tree may run these tests
        // at the same time.
        std::random_device random;
        root = fs::temp_directory_path() /
               ("tarvelion-diff-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(random()));
        fs::remove_all(root);
        oldDir = root / "old";
        newDir = root / "new";
        fs::create_directories(oldDir);
        fs::create_directories(newDir);
    }
    void TearDown() override { fs::remove_all(root); }

    Bytes Diff(const std::string& mainFile, FolderDiffReport& report) {
        return DiffFoldersToPatchData({oldDir.string(), newDir.string(), mainFile}, report);
    }
};

TEST_F(FolderDiff, EntriesHaveTheRightKindsOrderContentAndTimes) {
    const Bytes program = RandomBytes(300000, 20);
    WriteFile(oldDir / "zeta.exe", program);
    WriteFile(newDir / "zeta.exe", Changed(program, 1000, 50, 21));
    WriteFile(oldDir / "same.txt", Text("unchanged"));
    WriteFile(newDir / "same.txt", Text("unchanged"));
    WriteFile(oldDir / "Data" / "table.bin", RandomBytes(5000, 22));
    WriteFile(newDir / "Data" / "table.bin", Join(RandomBytes(5000, 22), Text("more")));
    WriteFile(newDir / "Data" / "deep" / "new.dll", RandomBytes(777, 23));
    WriteFile(newDir / "empty.cfg", Bytes());
    WriteFile(oldDir / "obsolete.txt", Text("gone"));
    WriteFile(oldDir / "Data" / "old only.ini", Text("gone"));
    WriteFile(oldDir / "shrunk.txt", Text("this file becomes empty"));
    WriteFile(newDir / "shrunk.txt", Bytes());
    SetLastWrite(newDir / "zeta.exe", 1600000000);
    SetLastWrite(newDir / "Data" / "deep" / "new.dll", 1700000000);

    FolderDiffReport report;
    const Bytes data = Diff("ZETA.EXE", report);
    const std::vector<ReadEntry> entries = ReadBack(data, oldDir);

    struct Expected {
        const char* path;
        bool attached;
        fs::path newFile;
    };
    const Expected expected[] = {
        {"\\zeta.exe", false, newDir / "zeta.exe"}, // the main file first, then by kind
        {"\\Data\\table.bin", false, newDir / "Data" / "table.bin"},
        {"\\empty.cfg", true, newDir / "empty.cfg"},
        {"\\Data\\deep\\new.dll", true, newDir / "Data" / "deep" / "new.dll"},
        {"\\shrunk.txt", false, newDir / "shrunk.txt"},
    };
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(expected[i].path);
        const ReadEntry& e = entries[i];
        EXPECT_STREQ(e.header.relativePath, expected[i].path);
        EXPECT_EQ(e.attached, expected[i].attached);
        const Bytes newBytes = ReadFileBytes(expected[i].newFile.string());
        EXPECT_TRUE(e.content == newBytes);
        EXPECT_EQ(e.header.newCrc, CrcOfBytes(newBytes.data(), newBytes.size()));
        if (e.attached) {
            EXPECT_EQ(e.header.oldCrc, 0u);
        }
        const FileTimes times = ReadFileTimes(expected[i].newFile);
        EXPECT_EQ(e.header.lastWriteTime, times.lastWrite);
        EXPECT_EQ(e.header.creationTime, times.creation);
        EXPECT_NE(e.header.creationTime, 0u);
    }
    EXPECT_EQ(entries[0].header.lastWriteTime, UnixTimeToFileTime(1600000000, 0));
    EXPECT_EQ(entries[3].header.lastWriteTime, UnixTimeToFileTime(1700000000, 0));
    EXPECT_EQ(report.patched, 3u);
    EXPECT_EQ(report.attached, 2u);
    EXPECT_EQ(report.unchanged, 1u);
    EXPECT_EQ(report.onlyInOld,
              (std::vector<std::string>{"\\Data\\old only.ini", "\\obsolete.txt"}));
    // The patched program carries its change, not itself.
    EXPECT_LT(data.size(), program.size() / 10);
}

TEST_F(FolderDiff, AMovedOrCopiedFileIsRebuiltFromAnOldFileBeforeTheUpdateWritesIt) {
    const Bytes library = RandomBytes(60000, 30);
    const Bytes tool = RandomBytes(40000, 31);
    const Bytes renamed = RandomBytes(30000, 32);
    // Moved to another folder and changed a little: found by its name.
    WriteFile(oldDir / "lib" / "engine.dll", library);
    WriteFile(newDir / "bin" / "lib" / "engine.dll", Changed(library, 500, 20, 33));
    // Copied beside itself, which stays: found by its content.
    WriteFile(oldDir / "tool.exe", tool);
    WriteFile(newDir / "tool.exe", tool);
    WriteFile(newDir / "extra" / "tool-copy.exe", Join(tool, Text("!")));
    // Renamed, and the old name patched: rebuilt before the patch writes it.
    WriteFile(oldDir / "data.bin", renamed);
    WriteFile(newDir / "data.bin", Changed(renamed, 100, 10, 34));
    WriteFile(newDir / "data-v2.bin", renamed);
    // The main file is written before any base is read: its old version
    // serves as no one's base.
    const Bytes program = RandomBytes(20000, 36);
    WriteFile(oldDir / "App.exe", program);
    WriteFile(newDir / "App.exe", Changed(program, 10, 10, 37));
    WriteFile(newDir / "App-previous.exe", program);
    // A new file like no old one stays attached.
    WriteFile(newDir / "fresh.bin", RandomBytes(5000, 35));
    // A new file that shares a twelfth with an old one: rebuilt from it, it
    // would save too little to pay for leaving the files of its kind.
    WriteFile(newDir / "mostly-new.bin",
              Join(Bytes(library.begin(), library.begin() + 2500), RandomBytes(27500, 38)));

    for (bool copyInsertOnly : {false, true}) {
        SCOPED_TRACE(copyInsertOnly ? "copy/insert only" : "every body");
        MatchSettings match;
        match.copyInsertOnly = copyInsertOnly;
        FolderDiffReport report;
        const Bytes data =
            DiffFoldersToPatchData({oldDir.string(), newDir.string(), "App.exe"}, report, match);
        std::map<std::string, ReadEntry> byPath;
        std::vector<std::string> order;
        for (const ReadEntry& e : ReadBack(data, oldDir)) {
            byPath[e.header.relativePath] = e;
            order.push_back(e.header.relativePath);
        }
        ASSERT_EQ(byPath.size(), 8u);
        const auto at = [&](const char* path) {
            return std::find(order.begin(), order.end(), path) - order.begin();
        };
        EXPECT_EQ(at("\\App.exe"), 0);
        EXPECT_LT(at("\\data-v2.bin"), at("\\data.bin"));
        for (const auto& [path, e] : byPath) {
            SCOPED_TRACE(path);
            std::string host = path.substr(1);
            std::replace(host.begin(), host.end(), '\\', '/');
            EXPECT_TRUE(e.content == ReadFileBytes((newDir / host).string()));
        }
        const auto baseOf = [&](const char* path) { return byPath.at(path).basePath; };
        EXPECT_EQ(baseOf("\\bin\\lib\\engine.dll"), copyInsertOnly ? "" : "\\lib\\engine.dll");
        EXPECT_EQ(baseOf("\\extra\\tool-copy.exe"), copyInsertOnly ? "" : "\\tool.exe");
        EXPECT_EQ(baseOf("\\data-v2.bin"), copyInsertOnly ? "" : "\\data.bin");
        EXPECT_EQ(baseOf("\\fresh.bin"), "");
        EXPECT_EQ(baseOf("\\mostly-new.bin"), "");
        EXPECT_EQ(baseOf("\\App-previous.exe"), "");
        EXPECT_TRUE(byPath.at("\\fresh.bin").attached);
        EXPECT_TRUE(byPath.at("\\mostly-new.bin").attached);
        EXPECT_TRUE(byPath.at("\\App-previous.exe").attached);
        EXPECT_EQ(byPath.at("\\bin\\lib\\engine.dll").attached, copyInsertOnly);
        // The moved and copied files are added either way.
        EXPECT_EQ(report.patched, 2u);
        EXPECT_EQ(report.attached, 6u);
    }
}

TEST_F(FolderDiff, AMainPathNamesOneFileAndTheOthersKeepTheirOrder) {
    for (const char* name : {"b.txt", "sub/main.txt", "sub\\main.txt", "\\sub\\main.txt"}) {
        WriteFile(newDir / "a.txt", Text("a"));
        WriteFile(newDir / "b.txt", Text("b"));
        WriteFile(newDir / "sub" / "main.txt", Text("m"));
        WriteFile(newDir / "zz" / "main.txt", Text("z"));
        FolderDiffReport report;
        // Kept: the headers read back point into the data.
        const Bytes data = Diff(name, report);
        const std::vector<ReadEntry> entries = ReadBack(data, oldDir);
        std::vector<std::string> order;
        for (const ReadEntry& e : entries)
            order.push_back(e.header.relativePath);
        SCOPED_TRACE(name);
        const std::string main = name[0] == 'b' ? "\\b.txt" : "\\sub\\main.txt";
        std::vector<std::string> expected = {"\\a.txt", "\\b.txt", "\\sub\\main.txt",
                                             "\\zz\\main.txt"};
        expected.erase(std::find(expected.begin(), expected.end(), main));
        expected.insert(expected.begin(), main);
        EXPECT_EQ(order, expected);
    }
}

// After the main file, entries go by kind (extension), then name, then path,
// case aside: files alike sit side by side for the compressor.
TEST_F(FolderDiff, TheOtherEntriesGoByKindThenNameThenPath) {
    for (const char* path : {"app.exe", "b/README.md", "a/LICENSE", "z/index.js", "a/index.js",
                             "Lib/App.DLL", "bin/zlib.dll", "c/readme.MD", "notes"})
        WriteFile(newDir / path, Text(path));
    FolderDiffReport report;
    const Bytes data = Diff("app.exe", report);
    std::vector<std::string> order;
    for (const ReadEntry& e : ReadBack(data, oldDir))
        order.push_back(e.header.relativePath);
    EXPECT_EQ(order,
              (std::vector<std::string>{"\\app.exe", "\\a\\LICENSE", "\\notes", "\\Lib\\App.DLL",
                                        "\\bin\\zlib.dll", "\\a\\index.js", "\\z\\index.js",
                                        "\\b\\README.md", "\\c\\readme.MD"}));
}

// A tree diffed on one thread and on several gives the same bytes, each file
// rebuilt exactly: files are diffed at the same time and large ones in
// stretches, yet nothing of that may show in the patch data.
TEST_F(FolderDiff, ThePatchDataDoesNotDependOnTheThreads) {
    for (int i = 0; i < 12; i++) {
        const Bytes old = RandomBytes(i == 0 ? 1500000 : 2000 + 3000 * i, 70 + i);
        const std::string name = "f" + std::to_string(i) + (i % 3 ? ".dll" : ".dat");
        WriteFile(oldDir / "sub" / name, old);
        WriteFile(newDir / "sub" / name, EditedCopy(old, 3 + i, 40, 90 + i));
    }
    WriteFile(newDir / "added.txt", Text("new"));
    FolderDiffReport report;
    const Bytes one = DiffFoldersToPatchData({oldDir.string(), newDir.string(), "f5.dll"}, report,
                                             {MatchMode::Cheapest, 1});
    for (unsigned threads : {2u, 7u, 0u}) {
        SCOPED_TRACE(threads);
        FolderDiffReport again;
        EXPECT_TRUE(one == DiffFoldersToPatchData({oldDir.string(), newDir.string(), "f5.dll"},
                                                  again, {MatchMode::Cheapest, threads}));
    }
    const std::vector<ReadEntry> entries = ReadBack(one, oldDir);
    ASSERT_EQ(entries.size(), 13u);
    EXPECT_STREQ(entries[0].header.relativePath, "\\sub\\f5.dll");
    for (const ReadEntry& e : entries) {
        std::string path = e.header.relativePath;
        std::replace(path.begin(), path.end(), '\\', '/');
        EXPECT_TRUE(e.content == ReadFileBytes((newDir / path.substr(1)).string())) << path;
    }
}

// Settings that match a file of 100000 bytes or more in windows of the size
// given.
MatchSettings WindowedFrom100k(size_t windowBytes) {
    MatchSettings windowed;
    windowed.windowedFrom = 100000;
    windowed.windowBytes = windowBytes;
    return windowed;
}

// The kind of the first entry's body (its first byte), -1 when there is none.
int FirstBodyKind(const Bytes& data) {
    PatchCursor cursor = {data.data(), data.data() + data.size()};
    unsigned count = 0;
    PatchEntryHeader header;
    if (ReadPatchCount(&cursor, &count) != PatchOk || ReadEntryHeader(&cursor, &header) != PatchOk)
        return -1;
    return PeekBodyKind(&cursor);
}

// Past the threshold a file is matched window by window, read from disk in
// pieces: its entry rebuilds the file, in copy/insert ops where (random
// bytes, a rotation and scattered edits) a difference body does not pay; a file
// below the threshold in the same tree comes out as it always did, and
// equal large files give no entry.
TEST_F(FolderDiff, FilesPastTheThresholdAreMatchedInWindows) {
    const Bytes big = RandomBytes(200000, 80);
    WriteFile(oldDir / "big.dat", big);
    WriteFile(newDir / "big.dat",
              EditedCopy(Join(Bytes(big.begin() + 150000, big.end()), big), 30, 50, 81));
    WriteFile(oldDir / "same.dat", big);
    WriteFile(newDir / "same.dat", big);
    const Bytes small = RandomBytes(30000, 82);
    WriteFile(oldDir / "small.dll", small);
    WriteFile(newDir / "small.dll", EditedCopy(small, 5, 40, 83));
    const MatchSettings windowed = WindowedFrom100k(8192);
    FolderDiffReport report;
    const Bytes data =
        DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, report, windowed);
    EXPECT_EQ(report.patched, 2u);
    EXPECT_EQ(report.unchanged, 1u);
    const std::vector<ReadEntry> entries = ReadBack(data, oldDir);
    ASSERT_EQ(entries.size(), 2u);
    for (const ReadEntry& e : entries) {
        const std::string path = e.header.relativePath;
        EXPECT_TRUE(e.content == ReadFileBytes((newDir / path.substr(1)).string())) << path;
    }
    EXPECT_STREQ(entries[0].header.relativePath, "\\big.dat");
    EXPECT_NE(FirstBodyKind(data), BodyDiff);
    // Without the large files, the windowed settings change nothing.
    for (const char* name : {"big.dat", "same.dat"}) {
        fs::remove(oldDir / name);
        fs::remove(newDir / name);
    }
    FolderDiffReport small1, small2;
    EXPECT_TRUE(DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, small1, windowed) ==
                DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, small2));
}

// A large file of code whose addresses moved all along (a byte in every 40
// changed) is one copy with sparse differences, matched window by window, in
// place of hundreds of short copies. The copy/insert switch keeps the ops,
// and so does a body that would take the patch data past the largest size
// the format holds (lowered here): those give the same bytes.
TEST_F(FolderDiff, AWindowedEntryTakesADifferenceBodyWhereItPays) {
    const Bytes old = RandomBytes(150000, 90);
    Bytes now = old;
    for (size_t i = 17; i < now.size(); i += 40)
        now[i] = uint8_t(now[i] + 1);
    WriteFile(oldDir / "big.dll", old);
    WriteFile(newDir / "big.dll", now);
    const MatchSettings windowed = WindowedFrom100k(16384);
    FolderDiffReport report;
    const Bytes withBody =
        DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, report, windowed);

    struct Case {
        const char* name;
        bool copyInsertOnly;
        uint64_t largestPatchData;
        bool body;
    };
    const Case cases[] = {
        {"the body pays", false, 0xFFFFFFFFu, true},
        {"the body fills the patch data exactly", false, withBody.size(), true},
        {"the body passes it by a byte", false, withBody.size() - 1, false},
        {"copy/insert only", true, 0xFFFFFFFFu, false},
    };
    Bytes opsOnly;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MatchSettings settings = windowed;
        settings.copyInsertOnly = c.copyInsertOnly;
        settings.largestPatchData = c.largestPatchData;
        if (sizeof(void*) < 8 && c.largestPatchData < withBody.size()) {
            // A 32-bit builder made withBody in ops already: nothing smaller
            // fits, and the build stops.
            EXPECT_THROW(
                DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, report, settings),
                std::length_error);
            continue;
        }
        const Bytes data =
            DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, report, settings);
        const std::vector<ReadEntry> entries = ReadBack(data, oldDir);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].content == now);
        // A 32-bit builder has not the address space for a body as large as
        // the file, and keeps the ops of every windowed entry.
        const bool body = c.body && sizeof(void*) >= 8;
        EXPECT_EQ(FirstBodyKind(data) == BodyDiff, body);
        if (body) {
            EXPECT_TRUE(data == withBody);
            EXPECT_LE(data.size(), c.largestPatchData);
        } else if (opsOnly.empty()) {
            opsOnly = data;
            EXPECT_GT(data.size(), 0u);
        } else {
            EXPECT_TRUE(data == opsOnly);
        }
    }
}

// Each entry's body is weighed alone, but the patch data holds only so much
// in all (the limit lowered here): the entry that would take the sum past it,
// though its difference body fits alone, takes its ops instead, and where
// even those do not fit the build stops, naming the file. In memory and
// window by window alike.
TEST_F(FolderDiff, TheEntryThatWouldPassTheLimitOfTheWholeTakesItsOps) {
    Bytes code[2];
    for (int f = 0; f < 2; f++) {
        code[f] = RandomBytes(150000, 95 + f);
        WriteFile(oldDir / (f ? "b.dll" : "a.dll"), code[f]);
        for (size_t i = 17; i < code[f].size(); i += 40)
            code[f][i] = uint8_t(code[f][i] + 1);
        WriteFile(newDir / (f ? "b.dll" : "a.dll"), code[f]);
    }
    for (bool windowed : {false, true}) {
        SCOPED_TRACE(windowed ? "window by window" : "in memory");
        // A 32-bit builder keeps the ops of every windowed entry.
        if (windowed && sizeof(void*) < 8)
            continue;
        MatchSettings settings = windowed ? WindowedFrom100k(16384) : MatchSettings();
        FolderDiffReport report;
        const auto diff = [&](uint64_t largest) {
            settings.largestPatchData = largest;
            return DiffFoldersToPatchData({oldDir.string(), newDir.string(), ""}, report, settings);
        };
        const Bytes whole = diff(0xFFFFFFFFu);
        const std::vector<ReadEntry> bodies = ReadBack(whole, oldDir);
        ASSERT_EQ(bodies.size(), 2u);
        ASSERT_TRUE(IsDiffBodyKind(bodies[0].bodyKind));
        ASSERT_TRUE(IsDiffBodyKind(bodies[1].bodyKind));
        // The second entry would fit alone, with room to spare.
        const uint64_t beforeSecond = bodies[1].offset, second = whole.size() - beforeSecond;
        ASSERT_LT(4 + second, whole.size() - 1);

        EXPECT_TRUE(diff(whole.size()) == whole) << "the bodies fill the limit exactly";
        const Bytes fitted = diff(whole.size() - 1);
        EXPECT_LE(fitted.size(), whole.size() - 1);
        const std::vector<ReadEntry> entries = ReadBack(fitted, oldDir);
        ASSERT_EQ(entries.size(), 2u);
        EXPECT_EQ(entries[0].bodyKind, bodies[0].bodyKind);
        EXPECT_TRUE(entries[1].bodyKind == OpCopy || entries[1].bodyKind == OpInsert);
        for (int f = 0; f < 2; f++)
            EXPECT_TRUE(entries[f].content == code[f]) << entries[f].header.relativePath;
        EXPECT_TRUE(Bytes(fitted.begin() + 4, fitted.begin() + beforeSecond) ==
                    Bytes(whole.begin() + 4, whole.begin() + beforeSecond))
            << "the first entry is as it was";

        // Room for the second entry's header alone: no body of it fits.
        const uint64_t header = PatchEntryHeaderSize + std::strlen("\\b.dll") + 1;
        try {
            diff(beforeSecond + header);
            ADD_FAILURE() << "the build went on past the limit";
        } catch (const std::length_error& e) {
            EXPECT_NE(std::string(e.what()).find("\\b.dll: "), std::string::npos) << e.what();
        }
    }
}

TEST_F(FolderDiff, FilesMatchWithoutRegardToCase) {
    WriteFile(oldDir / "Bin" / "App.EXE", RandomBytes(4000, 30));
    WriteFile(newDir / "bin" / "app.exe", Join(RandomBytes(4000, 30), Text("v2")));
    FolderDiffReport report;
    const Bytes data = Diff("", report);
    const std::vector<ReadEntry> entries = ReadBack(data, oldDir);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].attached);
    EXPECT_STREQ(entries[0].header.relativePath, "\\bin\\app.exe");
    EXPECT_TRUE(report.onlyInOld.empty());
}

TEST_F(FolderDiff, RefusesWhatThePatchDataCannotCarry) {
    FolderDiffReport report;
    WriteFile(newDir / "a.txt", Text("a"));
    EXPECT_THROW(Diff("missing.exe", report), std::runtime_error);
    EXPECT_THROW(DiffFoldersToPatchData({(root / "nowhere").string(), newDir.string(), ""}, report),
                 std::runtime_error);
    EXPECT_THROW(DiffFoldersToPatchData({oldDir.string(), (newDir / "a.txt").string(), ""}, report),
                 std::runtime_error);
}

#ifndef _WIN32
// Only a file system that tells case apart, and allows paths past 260
// characters, can hold these.
TEST_F(FolderDiff, RefusesNamesThatWindowsCannotCarry) {
    FolderDiffReport report;
    WriteFile(newDir / std::string(250, 'n') / "file.txt", Text("deep"));
    EXPECT_THROW(Diff("", report), std::runtime_error);
    fs::remove_all(newDir);
    WriteFile(newDir / "readme.txt", Text("1"));
    WriteFile(newDir / "README.txt", Text("2"));
    EXPECT_THROW(Diff("", report), std::runtime_error);
    fs::remove_all(newDir);
    WriteFile(newDir / "back\\slash.txt", Text("3"));
    EXPECT_THROW(Diff("", report), std::runtime_error);
}
#endif

TEST(FileTime, CountsHundredNanosecondsFrom1601) {
    EXPECT_EQ(UnixTimeToFileTime(0, 0), 116444736000000000ull);
    EXPECT_EQ(UnixTimeToFileTime(1, 250), 116444736010000002ull);
}

// --- the command -------------------------------------------------------------

int RunDiff(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return DiffCommand(int(argv.size()), argv.data());
}

TEST_F(FolderDiff, CommandWritesThePatchDataAndRefusesBadArguments) {
    WriteFile(oldDir / "a.txt", Text("one"));
    WriteFile(newDir / "a.txt", Text("two"));
    const std::string o = oldDir.string(), n = newDir.string(), out = (root / "Patch.dat").string();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
    };
    const Case cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"--old", o, "--new", n}, 2},
        {{"--old", o, "--out", out}, 2},
        {{"--old", o, "--new", n, "--out"}, 2},
        {{"--old", o, "--new", n, "--out", out, "--fast"}, 2},
        {{"--old", o, "--new", n, "--out", out, "--main", "nothere.exe"}, 1},
        {{"--old", (root / "nowhere").string(), "--new", n, "--out", out}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(RunDiff(c.args), c.exitCode);
        EXPECT_FALSE(fs::exists(out)) << "a failed or idle run wrote the patch data";
    }
    ASSERT_EQ(RunDiff({"--old", o, "--new", n, "--out", out, "--main", "a.txt"}), 0);
    FolderDiffReport report;
    EXPECT_TRUE(ReadFileBytes(out) == Diff("a.txt", report));
}

#ifndef _WIN32
// The patch data counts its entries in 16 bits: 65,535 changed and new files
// fit, one more does not. (Natively only: 65,536 files are slow under wine.)
TEST_F(FolderDiff, TakesTheMostEntriesThePatchDataCountsAndRefusesOneMore) {
    for (size_t k = 0; k < MaxPatchEntries; k++)
        std::ofstream(newDir / ("f" + std::to_string(k)));
    FolderDiffReport report;
    const Bytes data = Diff("", report);
    PatchCursor cursor = {data.data(), data.data() + data.size()};
    unsigned count = 0;
    ASSERT_EQ(ReadPatchCount(&cursor, &count), PatchOk);
    EXPECT_EQ(count, MaxPatchEntries);
    EXPECT_EQ(report.attached, MaxPatchEntries);

    std::ofstream(newDir / "one more");
    FolderDiffReport again;
    EXPECT_THROW(Diff("", again), std::length_error);
}
#endif

// The threads at work at once, as the pools report them.
std::atomic<int> threadsAtWork{0};
std::atomic<int> mostThreadsAtWork{0};

void CountThreadsAtWork(int change) {
    const int now = threadsAtWork += change;
    for (int most = mostThreadsAtWork; now > most;)
        mostThreadsAtWork.compare_exchange_weak(most, now);
}

int RunBuild(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"tarvelion-builder", "build"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all)
        argv.push_back(a.data());
    return RunBuilder(int(argv.size()), argv.data());
}

// --jobs N is the whole budget of a build: the old versions side by side,
// the files of each and the stretches of each file share N threads, and the
// packages are the same bytes whatever N is.
TEST_F(FolderDiff, JobsIsTheWholeThreadBudgetOfABuild) {
    for (int i = 0; i < 6; i++) {
        const Bytes old = RandomBytes(400000, 40 + i);
        const std::string name = "f" + std::to_string(i) + ".dll";
        WriteFile(oldDir / name, old);
        WriteFile(newDir / name, EditedCopy(old, 5, 60, 50 + i));
    }
    fs::copy(oldDir, root / "older");
    WriteFile(root / "older" / "f0.dll", RandomBytes(300000, 60));
    WriteFile(root / "files" / "Update.ini", Text("[App]\r\nMainFile=f3.dll\r\n"));
    Bytes applier(PackageOffset, 0);
    applier[0] = 'M';
    applier[1] = 'Z';
    WriteFile(root / "applier.exe", applier);

    SetWorkingThreadsHook(CountThreadsAtWork);
    Bytes first, firstOlder;
    for (unsigned jobs : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(jobs);
        for (const bool twoOld : {false, true}) {
            mostThreadsAtWork = 0;
            std::vector<std::string> args = {"--jobs",    std::to_string(jobs),
                                             "--old",     oldDir.string(),
                                             "--new",     newDir.string(),
                                             "--files",   (root / "files").string(),
                                             "--applier", (root / "applier.exe").string(),
                                             "--out",     (root / "{old}.exe").string()};
            if (twoOld)
                args.insert(args.end(), {"--old", (root / "older").string()});
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            const int exitCode = RunBuild(args);
            const std::string said =
                testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
            ASSERT_EQ(exitCode, 0) << said;
            EXPECT_LE(mostThreadsAtWork, int(jobs)) << (twoOld ? "two old versions" : "one");
            EXPECT_GE(mostThreadsAtWork, 1);
        }
        const Bytes package = ReadFileBytes((root / "old.exe").string());
        const Bytes olderPackage = ReadFileBytes((root / "older.exe").string());
        if (first.empty()) {
            first = package;
            firstOlder = olderPackage;
        }
        EXPECT_TRUE(package == first);
        EXPECT_TRUE(olderPackage == firstOlder);
    }
    SetWorkingThreadsHook(nullptr);
    EXPECT_EQ(threadsAtWork, 0);
}

} // namespace
