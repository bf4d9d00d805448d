/*
 * Serializes patch entries with SerializePatchData or AppendPatchEntry, then reads them back
 * through a PatchCursor in layout order: ReadPatchCount, then per entry ReadEntryHeader and
 * exactly one body walk (RunOps, ReadAttachedBody, RunDiffBody or SkipEntryBody), which leaves the
 * cursor at the next header. The fixture's tests run once per WindowSize, so the same bytes are
 * read both whole from memory and through small windows that split fields across refills. Damaged,
 * cut or failing input must give PatchDataError without the cursor passing the end of the data,
 * while a refused write gives PatchWriteFailed. Path checks and the longest-path walk cover what a
 * run would join to its folder.
 */
#include <gtest/gtest.h>
#include "format/crc32.h"
#include "format/diff_body_writer.h"
#include "format/patch_data.h"
#include "memory_window.h"
#include "patch_data_bytes.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters without a terminator, so B("xy") has size 2 and B("") is empty.
Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reader for OldFileAccess that returns 0 when the range passes the vector's end; the sum is
// widened to 64 bits first, so offset 0xFFFFFFFF with size 2 gives 0x100000001 and fails instead
// of wrapping to 1 and passing.
int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const Bytes& old = *static_cast<const Bytes*>(context);
    if (uint64_t(offset) + size > old.size())
        return 0;
    std::memcpy(to, old.data() + offset, size);
    return 1;
}

// The ops over the first oldSize bytes of old, with a buffer of three bytes
// so that a copy op is served in pieces.
int RunOps(PatchCursor* c, const Bytes& old, uint32_t oldSize, PatchWriter write, void* context) {
    // The const_cast is needed because &old is a pointer to const; ReadOld only reads through it.
    const OldFileAccess access = {ReadOld, const_cast<Bytes*>(&old), oldSize};
    uint8_t buffer[3];
    return RunPatchOps(c, &access, buffer, sizeof buffer, write, context);
}

// Appends each chunk to the Bytes given as context and never refuses, so the output is the
// concatenation of every write.
int CollectWrite(void* context, const uint8_t* bytes, uint32_t size) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
    return 1;
}

// Refuses every chunk, which drives the PatchWriteFailed path.
int RefuseWrite(void*, const uint8_t*, uint32_t) {
    return 0;
}

// The fixed checksums 0x11111111 and 0x22222222 let the layout test find them byte by byte, and
// later tests compare against them.
PatchEntry Patched(const std::string& path, std::vector<PatchOp> ops) {
    PatchEntry e;
    e.relativePath = path;
    e.oldCrc = 0x11111111;
    e.newCrc = 0x22222222;
    e.ops = std::move(ops);
    return e;
}

// Every case in memory and through windows of a few bytes.
struct PatchData : ::testing::TestWithParam<WindowSize> {
    // Builds the CRC table before each case, since some cases compute CRCs of attached bytes.
    void SetUp() override { BuildCrcTable(); }
    // Windows of the parameter's size mean a field may arrive in several reads, so no test may
    // assume contiguous bytes.
    PatchCursor CursorOver(const Bytes& data) { return windows.CursorOver(data); }
    // Turns a cursor position into an offset in data, which is how tests check where a read
    // stopped.
    static uint64_t At(const PatchCursor& c, const Bytes& data) {
        return MemoryWindows::OffsetIn(c, data);
    }
    MemoryWindows windows{GetParam()};
};

// WindowSizeName gives each instantiation a readable name, so a failing run shows which window
// size broke.
INSTANTIATE_TEST_SUITE_P(Windows, PatchData, ::testing::ValuesIn(WindowSizes),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return WindowSizeName(info.param);
                         });

// The size that weighs an entry and keeps the patch data below its limit is
// the size the writer writes, for every kind of body.
TEST(PatchEntrySize, CountsWhatTheWriterWrites) {
    // Starts as an ops entry; its ops are then cleared and a diff body set, giving a third body
    // kind beside ops and attached.
    PatchEntry body = Patched("\\lib\\b.dll", {});
    body.ops.clear();
    body.body = WriteDiffBody({DiffStep{0, 2, 1}}, Bytes{0, 1}, B("z"), false);
    const PatchEntry entries[] = {
        Patched("\\f", {}),
        Patched("\\dir\\f.txt",
                {PatchOp::CopyOf(3, 0), PatchOp::InsertOf(B("zz")), PatchOp::CopyOf(1, 2)}),
        PatchEntry::Attached("\\a", B("abcdef")),
        PatchEntry::Attached("\\empty", Bytes{}),
        body,
    };
    // AppendPatchEntry writes no count, so written holds only this entry and its size must equal
    // PatchEntrySize, including the empty-ops and empty-attached cases.
    for (const PatchEntry& e : entries) {
        SCOPED_TRACE(e.relativePath);
        Bytes written;
        AppendPatchEntry(written, e);
        EXPECT_EQ(PatchEntrySize(e), written.size());
    }
}

TEST_P(PatchData, WriterLaysOutTheHeaderFieldByField) {
    // Length and offset get different patterns, so the expected bytes prove length is written
    // before offset, each low byte first.
    PatchEntry e = Patched("\\a", {PatchOp::CopyOf(0x0A0B0C0D, 0x01020304)});
    e.creationTime = 0x1122334455667788ull;
    e.lastWriteTime = 0x99AABBCCDDEEFF00ull;
    Bytes data = SerializePatchData({e});
    // After the 4-byte count come 24 header bytes (two CRCs, two 8-byte times), then the path and
    // its zero, then op byte 1 with length and offset, then the 0 end byte; later tests rely on
    // that 24.
    Bytes expected = {1,    0,    0,    0,                            // count
                      0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22, // checksums
                      0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // creation, low half first
                      0x00, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x99, // last write
                      '\\', 'a',  0,                                  // path
                      1,    0x0D, 0x0C, 0x0B, 0x0A, 0x04, 0x03, 0x02, 0x01, // copy: length first
                      0};
    EXPECT_EQ(data, expected);
}

TEST_P(PatchData, ReaderReadsBackWhatTheWriterWrote) {
    PatchEntry e = Patched("\\bin\\core.dll", {PatchOp::InsertOf(B("xy"))});
    e.creationTime = 0x01D0000012345678ull;
    e.lastWriteTime = 0x01D00000ABCDEF01ull;
    Bytes data = SerializePatchData({e, PatchEntry::Attached("\\new.txt", B("hello"))});
    PatchCursor c = CursorOver(data);
    unsigned count = 0;
    ASSERT_EQ(ReadPatchCount(&c, &count), PatchOk);
    EXPECT_EQ(count, 2u);

    PatchEntryHeader h{};
    ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
    EXPECT_EQ(h.oldCrc, 0x11111111u);
    EXPECT_EQ(h.newCrc, 0x22222222u);
    EXPECT_EQ(h.creationTime, e.creationTime);
    EXPECT_EQ(h.lastWriteTime, e.lastWriteTime);
    EXPECT_STREQ(h.relativePath, "\\bin\\core.dll");
    // pathLength excludes the zero byte: "\bin\core.dll" is 1 + 3 + 1 + 8 = 13 characters.
    EXPECT_EQ(h.pathLength, 13u);
    Bytes out;
    // An insert-only body never reads the old file, so an empty old vector of size 0 is enough.
    ASSERT_EQ(RunOps(&c, {}, 0, CollectWrite, &out), PatchOk);
    EXPECT_EQ(out, B("xy"));

    ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
    EXPECT_STREQ(h.relativePath, "\\new.txt");
    EXPECT_EQ(h.newCrc, CrcOfBytes(reinterpret_cast<const uint8_t*>("hello"), 5));
    EXPECT_EQ(PeekBodyKind(&c), BodyAttached);
    PatchCursor bytes;
    uint32_t size = 0;
    // Gives a separate cursor over the attached bytes and their size, and moves c past them, as
    // the last check shows.
    ASSERT_EQ(ReadAttachedBody(&c, &bytes, &size), PatchOk);
    uint32_t crc = 0;
    // CrcOfPatchBytes must leave bytes in place, since CursorCopy then reads the same five bytes
    // and ends exactly at the data's end.
    ASSERT_EQ(CrcOfPatchBytes(&bytes, size, &crc), 1);
    EXPECT_EQ(crc, h.newCrc);
    Bytes attached;
    ASSERT_EQ(CursorCopy(&bytes, size, CollectWrite, &attached), 1);
    EXPECT_EQ(attached, B("hello"));
    EXPECT_EQ(At(bytes, data), data.size());
    EXPECT_EQ(CursorLeft(&c), 0u); // no terminator after attached bytes
}

// Only the low two of the four count bytes count: {2,0,1,0} gives 2, not 65538, and all 0xFF gives
// 0xFFFF; fewer than four bytes is a data error, and success moves the cursor exactly four bytes.
TEST_P(PatchData, CountUsesOnlyTheLowSixteenBits) {
    struct Case {
        Bytes stored;
        int result;
        unsigned count;
    } cases[] = {
        {{2, 0, 1, 0}, PatchOk, 2}, {{0xFF, 0xFF, 0xFF, 0xFF}, PatchOk, 0xFFFF},
        {{0, 0, 0, 0}, PatchOk, 0}, {{2, 0, 0}, PatchDataError, 0},
        {{}, PatchDataError, 0},
    };
    for (const Case& k : cases) {
        PatchCursor c = CursorOver(k.stored);
        unsigned count = 0;
        EXPECT_EQ(ReadPatchCount(&c, &count), k.result);
        if (k.result == PatchOk) {
            EXPECT_EQ(count, k.count);
            EXPECT_EQ(At(c, k.stored), 4u);
        }
    }
}

TEST_P(PatchData, OpsRebuildTheNewFileFromTheOldOne) {
    // Byte i of old is digit i, so cases trace by hand: CopyOf(3, 7) gives "789", CopyOf(4, 0)
    // "0123", CopyOf(4, 2) "2345", together "78901232345".
    Bytes old = B("0123456789");
    struct Case {
        const char* name;
        std::vector<PatchOp> ops;
        std::string expected;
    } cases[] = {
        {"end byte alone gives an empty file", {}, ""},
        {"copies in any order, overlapping",
         {PatchOp::CopyOf(3, 7), PatchOp::CopyOf(4, 0), PatchOp::CopyOf(4, 2)},
         "78901232345"},
        {"whole old file", {PatchOp::CopyOf(10, 0)}, "0123456789"},
        {"inserts between copies",
         {PatchOp::InsertOf(B("<")), PatchOp::CopyOf(2, 4), PatchOp::InsertOf(B(">"))},
         "<45>"},
        {"zero-length ops write nothing", {PatchOp::CopyOf(0, 10), PatchOp::InsertOf({})}, ""},
    };
    // Each case is one entry whose ops must be followed by the end byte, and running them must
    // consume it so nothing is left.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bytes data = SerializePatchData({Patched("\\f", k.ops)});
        PatchCursor c = CursorOver(data);
        unsigned count;
        PatchEntryHeader h;
        ASSERT_EQ(ReadPatchCount(&c, &count), PatchOk);
        ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
        Bytes out;
        // RunOps uses a three-byte buffer, so the ten-byte copy is served in four pieces.
        EXPECT_EQ(RunOps(&c, old, 10, CollectWrite, &out), PatchOk);
        EXPECT_EQ(out, B(k.expected));
        EXPECT_EQ(CursorLeft(&c), 0u);
    }
}

// Bodies that must be refused: each is the bytes after the relative path.
struct BadBody {
    const char* name;
    Bytes body;
};

// Op byte 2 is an insert with a 4-byte little-endian length then its bytes, 1 a copy with two
// 4-byte fields, 0 the end; so "copy op cut short" has only 6 of its 8 field bytes, and 3 is
// refused once ops have begun.
const BadBody badBodies[] = {
    {"invalid op byte", {2, 1, 0, 0, 0, 'x', 7, 0}},
    {"attached kind byte inside ops", {2, 1, 0, 0, 0, 'x', 3, 1, 0, 0, 0, 'y', 0}},
    {"no end byte", {2, 1, 0, 0, 0, 'x'}},
    {"copy op cut short", {1, 4, 0, 0, 0, 0, 0}},
    {"insert length past the data", {2, 9, 0, 0, 0, 'a', 'b', 0}},
    {"insert length near 4 GiB", {2, 0xFF, 0xFF, 0xFF, 0xFF, 'a', 0}},
    {"empty body", {}},
};

// The applying walk and the skipping walk must both refuse each body, and neither may leave its
// cursor past the data.
TEST_P(PatchData, BadBodiesAreDataErrorsWhenAppliedAndWhenSkipped) {
    Bytes old = B("0123456789");
    for (const BadBody& k : badBodies) {
        SCOPED_TRACE(k.name);
        PatchCursor c = CursorOver(k.body);
        Bytes out;
        EXPECT_EQ(RunOps(&c, old, 10, CollectWrite, &out), PatchDataError);
        EXPECT_LE(At(c, k.body), k.body.size());
        PatchCursor s = CursorOver(k.body);
        EXPECT_EQ(SkipEntryBody(&s), PatchDataError);
        EXPECT_LE(At(s, k.body), k.body.size());
    }
}

// Cases: offset 10 starts at the end, length 11 is too long, 5 at 6 ends at 11, and the last two
// sum past 32 bits, e.g. 0xFFFFFFFF + 2 wraps to 1, which must not pass as in range.
TEST_P(PatchData, CopyOpOutsideTheOldFileIsADataErrorAndWritesNothingMore) {
    struct Case {
        uint32_t length, offset;
    } cases[] = {{1, 10}, {11, 0}, {5, 6}, {0xFFFFFFFFu, 2}, {2, 0xFFFFFFFFu}};
    Bytes old = B("0123456789");
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.length << "@" << k.offset);
        PatchEntry e =
            Patched("\\f", {PatchOp::InsertOf(B("a")), PatchOp::CopyOf(k.length, k.offset),
                            PatchOp::InsertOf(B("b"))});
        Bytes data;
        AppendPatchEntry(data, e);
        PatchCursor c = CursorOver(data);
        PatchEntryHeader h;
        ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
        Bytes out;
        EXPECT_EQ(RunOps(&c, old, 10, CollectWrite, &out), PatchDataError);
        // The insert before the bad op was gathered in the buffer, not yet
        // written: nothing at all reaches the file, the bad op's bytes and
        // the insert after it least of all.
        EXPECT_EQ(out, Bytes());
    }
}

TEST_P(PatchData, HeaderOrPathPastTheEndIsADataError) {
    Bytes data;
    AppendPatchEntry(data, Patched("\\file.txt", {}));
    // Every cut inside the header or the path (the zero byte is at 24 + 9).
    for (size_t cut = 0; cut <= 24 + 9; ++cut) {
        // cut 0 is empty and cut 33 holds the whole path but not its zero byte, so every prefix is
        // a data error.
        Bytes part(data.begin(), data.begin() + cut);
        PatchCursor c = CursorOver(part);
        PatchEntryHeader h;
        EXPECT_EQ(ReadEntryHeader(&c, &h), PatchDataError) << cut;
    }
}

// A path of PathRoom - 1 characters is the longest read; PathRoom and beyond are refused rather
// than truncated.
TEST_P(PatchData, PathsUpToThePathRoomAreRead) {
    for (size_t length :
         {size_t(1), size_t(PathRoom - 1), size_t(PathRoom), size_t(PathRoom + 40)}) {
        SCOPED_TRACE(length);
        // A backslash plus length - 1 letters, so the path is exactly length characters.
        const std::string path = "\\" + std::string(length - 1, 'p');
        Bytes data;
        AppendPatchEntry(data, Patched(path, {}));
        PatchCursor c = CursorOver(data);
        PatchEntryHeader h;
        if (length < PathRoom) {
            ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
            EXPECT_EQ(std::string(h.relativePath), path);
            EXPECT_EQ(h.pathLength, length);
            // For length 1 the cursor ends at 24 + 1 + 1 = 26, just past the zero byte.
            EXPECT_EQ(At(c, data), 24 + length + 1);
        } else {
            // No run could join it to a folder.
            EXPECT_EQ(ReadEntryHeader(&c, &h), PatchDataError);
        }
    }
}

TEST_P(PatchData, AttachedSizePastTheEndIsADataError) {
    Bytes data;
    AppendPatchEntry(data, PatchEntry::Attached("\\a", B("abcdef")));
    // The body starts after 24 header bytes and "\a" with its zero, at 27; each cut from there to
    // one short of the end leaves the size field or the bytes incomplete.
    const size_t body = 24 + 3;
    for (size_t cut = body; cut < data.size(); ++cut) {
        Bytes part(data.begin(), data.begin() + cut);
        PatchCursor c = CursorOver(part);
        // Moves past the header without parsing it, so only the body readers are tested.
        CursorSkip(&c, body);
        PatchCursor bytes;
        uint32_t size;
        EXPECT_EQ(ReadAttachedBody(&c, &bytes, &size), PatchDataError) << cut;
        // A fresh cursor, since the failed read may have moved c.
        c = CursorOver(part);
        CursorSkip(&c, body);
        EXPECT_EQ(SkipEntryBody(&c), PatchDataError) << cut;
    }
}

TEST_P(PatchData, SkipWalkStopsAtTheNextEntry) {
    // The insert bytes {3, 0, 7} and attached bytes {1, 2, 0} look like a kind byte, an end byte
    // and an invalid op, so SkipEntryBody must step over them by their stored length.
    std::vector<PatchEntry> entries = {
        Patched("\\p",
                {PatchOp::CopyOf(5, 5), PatchOp::InsertOf(Bytes{3, 0, 7}), PatchOp::CopyOf(1, 1)}),
        PatchEntry::Attached("\\att", Bytes{1, 2, 0}),
        Patched("\\last", {}),
    };
    Bytes data = SerializePatchData(entries);
    PatchCursor c = CursorOver(data);
    unsigned count;
    ASSERT_EQ(ReadPatchCount(&c, &count), PatchOk);
    const char* names[] = {"\\p", "\\att", "\\last"};
    for (const char* name : names) {
        PatchEntryHeader h;
        ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
        EXPECT_STREQ(h.relativePath, name);
        ASSERT_EQ(SkipEntryBody(&c), PatchOk);
    }
    // The third skip must land exactly on the end of the data.
    EXPECT_EQ(CursorLeft(&c), 0u);
}

TEST_P(PatchData, FirstBodyByteThreeIsAttachedEvenIfItReadsAsOps) {
    // Size 1 followed by byte 0: as ops, 3 would be invalid; as attached it is one byte.
    Bytes data;
    AppendPatchEntry(data, PatchEntry::Attached("\\x", Bytes{0}));
    PatchCursor c = CursorOver(data);
    PatchEntryHeader h;
    ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
    // The kind is decided from the first body byte alone, before its size or contents are read.
    EXPECT_EQ(PeekBodyKind(&c), BodyAttached);
    ASSERT_EQ(SkipEntryBody(&c), PatchOk);
    EXPECT_EQ(CursorLeft(&c), 0u);
}

TEST_P(PatchData, FailedWriteStillWalksToTheNextEntry) {
    Bytes old = B("abc");
    Bytes data;
    AppendPatchEntry(data, Patched("\\f", {PatchOp::CopyOf(3, 0), PatchOp::InsertOf(B("zz"))}));
    AppendPatchEntry(data, Patched("\\g", {}));
    PatchCursor c = CursorOver(data);
    PatchEntryHeader h;
    ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
    // Even with every write refused, RunOps must consume the rest of the body, since the next
    // header is read from the same cursor right after.
    EXPECT_EQ(RunOps(&c, old, 3, RefuseWrite, nullptr), PatchWriteFailed);
    ASSERT_EQ(ReadEntryHeader(&c, &h), PatchOk);
    EXPECT_STREQ(h.relativePath, "\\g");
}

// Accepted paths include one without a leading backslash and names with double dots inside;
// refused ones include dot and empty components, colons, forward slashes, device names, characters
// Windows refuses and trailing dots or blanks.
TEST_P(PatchData, RelativePathsThatLeaveTheFolderAreRefused) {
    struct Case {
        const char* path;
        int contained;
    } cases[] = {
        {"\\file.txt", 1},
        {"\\bin\\core.dll", 1},
        {"file.txt", 1},
        {"\\a.b\\c..d", 1},
        {"\\..", 0},
        {"\\..\\evil.dll", 0},
        {"\\bin\\..\\..\\x", 0},
        {"\\a\\.\\b", 0},
        {"\\a\\...\\b", 0},
        {"\\a\\. .\\b", 0},
        {"\\C:\\x", 0},
        {"C:x", 0},
        {"\\file.txt:stream", 0},
        {"\\\\server\\share\\x", 0},
        {"\\a\\\\b", 0},
        {"\\a\\", 0},
        {"\\", 0},
        {"", 0},
        {"\\a/../../b", 0},
        {"/\\server\\x", 0},
        // Windows devices, opened under any extension, any letter case and
        // with blanks or dots before the extension.
        {"\\CONFIG.SYS", 1},
        {"\\COM10\\LPT", 1},
        {"\\NULL.txt", 1},
        {"\\console\\x", 1},
        {"\\COM\xB4", 1},
        {"\\COM1", 0},
        {"\\sub\\NUL.txt", 0},
        {"\\LPT1", 0},
        {"\\con", 0},
        {"\\Con.txt\\x", 0},
        {"\\aux .txt", 0},
        {"\\prn. .log", 0},
        {"\\nul..txt", 0},
        {"\\com0", 0},
        {"\\a\\LPT9.dat", 0},
        {"\\COM\xB9", 0},
        {"\\lpt\xB2.txt", 0},
        {"\\Com\xB3", 0},
        {"\\CONIN$", 0},
        {"\\conout$.x", 0},
        {"\\a/NUL", 0},
        // Characters Windows refuses in a name; others, high bytes too, are names.
        {"\\a?b.txt", 0},
        {"\\sub\\*.dll", 0},
        {"\\x<y", 0},
        {"\\x>y", 0},
        {"\\p|q", 0},
        {"\\say\"hi\"", 0},
        {"\\tab\there", 0},
        {"\\bell\x07\\x", 0},
        {"\\a+b=c [1] (x) {y} ~z#%&'.txt", 1},
        {"\\caf\xE9\x7F.txt", 1},
        // Windows strips a trailing dot or blank: the file made is not the one named.
        {"\\a.\\b", 0},
        {"\\a \\b", 0},
        {"\\file.", 0},
        {"\\file ", 0},
    };
    // Each path is printed on failure, since the cases share one loop.
    for (const Case& k : cases)
        EXPECT_EQ(IsContainedRelativePath(k.path), k.contained) << k.path;
}

// The longest path an update run joins to the destination folder: the walk
// goes through the entries the count names and stops where the run would stop
// on damaged or hostile data, counting what the run would still have joined.
TEST_P(PatchData, LongestEntryPathWalksTheEntriesTheRunJoins) {
    // 121 characters, measured as 120 because the walk drops a leading backslash.
    const std::string longName = "\\" + std::string(120, 'n');
    // Overwrites only the low count byte, so countOf(three, 1) makes the walk stop after "\a".
    auto countOf = [](Bytes data, uint8_t count) {
        data[0] = count;
        return data;
    };
    // Cutting 30 bytes from the two-entry data removes the end byte, the zero and 28 characters of
    // the long path, so the second header is incomplete.
    auto cut = [](Bytes data, size_t bytes) {
        data.resize(data.size() - bytes);
        return data;
    };
    // The final byte is the last ops entry's end byte, so setting it to 7 breaks that body after
    // its header and path were read.
    auto invalidOp = [](Bytes data) {
        data.back() = 7; // the last entry's end byte
        return data;
    };
    // Wraps an empty diff body with a base path, which the walk also checks and measures.
    auto fromBase = [](const std::string& path, const std::string& basePath) {
        PatchEntry e = Patched(path, {});
        e.body = WriteBaseDiffBody(basePath, WriteDiffBody({}, {}, {}));
        return e;
    };
    // Measured without the leading backslash, the paths are 1, 12 and 5 long, so 12 is the
    // longest.
    const Bytes three = SerializePatchData({Patched("\\a", {}), Patched("\\bin\\core.dll", {}),
                                            PatchEntry::Attached("\\x.txt", B("hello"))});
    // On a data error, longest keeps what was measured before the stop: the cut case keeps 2 from
    // "\ab", while a bad body after a long path keeps 120.
    struct Case {
        const char* name;
        Bytes data;
        int result;
        size_t longest;
    } cases[] = {
        {"no entries", SerializePatchData({}), PatchOk, 0},
        {"the longest of all, without its leading backslash", three, PatchOk, 12},
        {"a path without a leading backslash counts whole",
         SerializePatchData({Patched("dir\\file", {}), Patched("\\ab", {})}), PatchOk, 8},
        {"a leading slash is joined as it stands", SerializePatchData({Patched("/dir", {})}),
         PatchOk, 4},
        {"only the entries the count names", countOf(three, 1), PatchOk, 1},
        {"an attached entry after a long one",
         SerializePatchData({Patched(longName, {PatchOp::InsertOf(B("abc"))}),
                             PatchEntry::Attached("\\b", B("x"))}),
         PatchOk, 120},
        {"a base file's path is joined too",
         SerializePatchData({fromBase("\\b", longName), Patched("\\abc", {})}), PatchOk, 120},
        {"a base path that leaves the folder stops the walk after the entry's own",
         SerializePatchData({fromBase("\\bc", "\\.." + longName), Patched(longName, {})}),
         PatchDataError, 2},
        {"no count", Bytes{1, 0}, PatchDataError, 0},
        {"more entries counted than there are", countOf(three, 4), PatchDataError, 12},
        {"a header cut short stops the walk",
         cut(SerializePatchData({Patched("\\ab", {}), Patched(longName, {})}), 30), PatchDataError,
         2},
        {"a body that cannot be walked: its path was joined",
         invalidOp(SerializePatchData({Patched("\\ab", {}), Patched(longName, {})})),
         PatchDataError, 120},
        {"a path that leaves the folder is never joined",
         SerializePatchData(
             {Patched("\\ab", {}), Patched("\\.." + longName, {}), Patched("\\abc", {})}),
         PatchDataError, 2},
        {"nor is a device name",
         SerializePatchData({Patched("\\ab", {}), Patched("\\sub\\CON" + longName, {})}),
         PatchDataError, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PatchCursor c = CursorOver(k.data);
        // Starting at 999 shows that every case sets longest, even "no count", which expects 0.
        size_t longest = 999;
        EXPECT_EQ(LongestEntryPath(&c, &longest), k.result);
        EXPECT_EQ(longest, k.longest);
        EXPECT_LE(At(c, k.data), k.data.size());
    }
}

// Patch data read from a file whose reads fail from some offset on (a disk
// or share that gives up): wherever the failure falls, the walk ends in a
// data error, which stops the run, never in an entry carried out whole nor
// in a write failure that would let the run go on.
TEST(PatchDataReads, AReadThatFailsIsADataErrorWhereverItFalls) {
    // A plain TEST has no fixture SetUp, so the CRC table is built here.
    BuildCrcTable();
    const Bytes old = B("0123456789");
    PatchEntry difference = Patched("\\d", {});
    DiffStep step;
    step.seek = 2;
    step.copyLength = 5;
    step.literalLength = 3;
    DiffStep back = step;
    back.seek = -5;
    difference.body = WriteDiffBody({step, back}, Bytes(10, 1), B("xyzuvw"));
    // One entry of each body kind, so the failure point falls in every kind of field as failFrom
    // advances.
    const Bytes data = SerializePatchData(
        {Patched("\\p", {PatchOp::CopyOf(10, 0), PatchOp::InsertOf(Bytes(40, 'i'))}),
         PatchEntry::Attached("\\a", Bytes(50, 'a')), difference});
    // A read fails if it reaches past failFrom, even when it starts before it; one ending exactly
    // at failFrom still succeeds.
    struct FailingFile {
        const Bytes* data;
        uint64_t failFrom;
        static int Read(void* context, uint64_t offset, uint8_t* to, uint32_t size) {
            const FailingFile& f = *static_cast<const FailingFile*>(context);
            if (offset + size > f.failFrom)
                return 0;
            std::memcpy(to, f.data->data() + offset, size);
            return 1;
        }
    };
    // Only failFrom equal to the data size lets every read succeed, so it is the one case expected
    // to end in PatchOk.
    for (uint64_t failFrom = 0; failFrom <= data.size(); ++failFrom) {
        SCOPED_TRACE(failFrom);
        FailingFile file{&data, failFrom};
        // A 26-byte buffer means the data is refilled many times, so failures land inside fields
        // as well as between them.
        uint8_t buffer[26], scratch[32];
        PatchWindow window = {
            FailingFile::Read, &file, data.size(), buffer, sizeof buffer, scratch, sizeof scratch,
            nullptr,           0,     0,           0};
        PatchCursor c = WindowCursor(&window);
        unsigned count = 0;
        int result = ReadPatchCount(&c, &count);
        // Mirrors a run: each entry's header then its body, stopping at the first result other
        // than PatchOk.
        for (unsigned i = 0; result == PatchOk && i < count; ++i) {
            PatchEntryHeader h;
            result = ReadEntryHeader(&c, &h);
            if (result != PatchOk)
                break;
            Bytes out;
            if (PeekBodyKind(&c) == BodyAttached) {
                PatchCursor bytes;
                uint32_t size, crc;
                result = ReadAttachedBody(&c, &bytes, &size);
                // CrcOfPatchBytes reports only 0 or 1, so its failure is mapped to a data error
                // here.
                if (result == PatchOk && !CrcOfPatchBytes(&bytes, size, &crc))
                    result = PatchDataError;
            } else if (PeekBodyKind(&c) == BodyDiff) {
                const OldFileAccess access = {ReadOld, const_cast<Bytes*>(&old), 10};
                uint8_t rebuilt[4];
                result = RunDiffBody(&c, &access, rebuilt, sizeof rebuilt, CollectWrite, &out);
            } else {
                result = RunOps(&c, old, 10, CollectWrite, &out);
            }
        }
        EXPECT_EQ(result, failFrom < data.size() ? PatchDataError : PatchOk);
    }
}

TEST_P(PatchData, WriterRefusesWhatTheReaderCannotHold) {
    // One entry over MaxPatchEntries must throw length_error; exactly MaxPatchEntries serializes
    // and reads back as that count.
    std::vector<PatchEntry> many(MaxPatchEntries + 1, Patched("\\f", {}));
    EXPECT_THROW(SerializePatchData(many), std::length_error);
    many.pop_back();
    Bytes data = SerializePatchData(many);
    PatchCursor c = CursorOver(data);
    unsigned count;
    ASSERT_EQ(ReadPatchCount(&c, &count), PatchOk);
    EXPECT_EQ(count, MaxPatchEntries);
    // A zero byte inside the path could not survive the zero-terminated path field, so the writer
    // throws invalid_argument.
    PatchEntry zero = Patched(std::string("\\a\0b", 4), {});
    EXPECT_THROW(SerializePatchData({zero}), std::invalid_argument);
}

} // namespace
