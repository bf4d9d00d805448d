// The portable package checks: locating records, the stream signature, the
// archive walk and the plain-name rule, on good, damaged and cut-off bytes.
#include <gtest/gtest.h>
#include "format/package_format.h"
#include "package_faults.h"

#include <cstring>
#include <string>
#include <vector>

using namespace package_faults;

namespace {

// Little packages built by hand, at a small offset, for the length checks.
const size_t SmallOffset = 16;

// The filler before SmallOffset, so every hand-made record starts at SmallOffset.
PackageBytes Prefix() {
    return PackageBytes(SmallOffset, 'p');
}

// Appends the value least significant byte first, the order the reader takes fields in: 12 becomes
// 0C 00 00 00.
void PutU32(PackageBytes& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The prefix, then for each R the field and R bytes behind it (the last one
// may be given fewer bytes than it claims by cutTail).
PackageBytes Records(const std::vector<uint32_t>& sizes, size_t cutTail = 0) {
    PackageBytes bytes = Prefix();
    for (uint32_t r : sizes) {
        PutU32(bytes, r);
        bytes.insert(bytes.end(), r, 'x');
    }
    // cutTail is taken from the end of the whole buffer, so it can reach back through the last
    // body into its R field: Records({8}, 8 + 1) is 16 + 4 + 8 - 9 = 19 bytes, which leaves three
    // bytes of R.
    bytes.resize(bytes.size() - cutTail);
    return bytes;
}

// The prefix, the given u32 fields and extra filler bytes: for R fields that
// claim far more than is there.
PackageBytes Fields(const std::vector<uint32_t>& fields, size_t extra) {
    // The filler after the fields is tied to no R, so an R such as 0xFFFFFFFF can sit in front of
    // only a few real bytes.
    PackageBytes bytes = Prefix();
    for (uint32_t field : fields)
        PutU32(bytes, field);
    bytes.insert(bytes.end(), extra, 'x');
    return bytes;
}

// Locates on a hand-made package at SmallOffset; the scratch record lets a case that checks only
// the status pass no record of its own.
int Locate(const PackageBytes& bytes, int index, PackageRecord* record = nullptr) {
    PackageRecord scratch{};
    return LocatePackageRecord(bytes.data(), bytes.size(), SmallOffset, index,
                               record ? record : &scratch);
}

TEST(LocatePackageRecord, HandMadeLayoutsAreCheckedAgainstTheBytesThere) {
    // An empty file past the offset is "no package" for record 1, while the same emptiness where
    // record 2 should start is a cut header. An R below 4 cannot hold U, and R = 4 is a record
    // with an empty stream. Any R longer than the bytes left, up to 0xFFFFFFFF, is past the end
    // and does not wrap round to a smaller position.
    struct Case {
        const char* what;
        PackageBytes bytes;
        int index;
        int expected;
    } cases[] = {
        {"file shorter than the offset", PackageBytes(SmallOffset - 1, 'p'), 1, RecordNoPackage},
        {"file ends at the offset", Prefix(), 1, RecordNoPackage},
        {"three bytes of R", Records({8}, 8 + 1), 1, RecordHeaderCut},
        {"R of 0 covers no U", Records({0}), 1, RecordTooSmall},
        {"R of 3 covers part of U", Records({3}), 1, RecordTooSmall},
        {"R of 4: U and an empty stream", Records({4}), 1, RecordFound},
        {"R one past the end", Records({20}, 1), 1, RecordPastEnd},
        {"R of 0xFFFFFFFF", Fields({0xFFFFFFFFu, 0}, 10), 1, RecordPastEnd},
        {"record 2 missing after record 1", Records({12}), 2, RecordHeaderCut},
        {"record 2 cut inside its R", Records({12, 8}, 8 + 2), 2, RecordHeaderCut},
        {"record 2 past the end", Records({12, 30}, 5), 2, RecordPastEnd},
        {"record 1 past the end hides record 2", Fields({0xFFFFFFF0u, 0}, 20), 2, RecordPastEnd},
        {"record 2 found behind record 1", Records({12, 9}), 2, RecordFound},
        {"record 1 of R 0 is skipped by R alone", Records({0, 9}), 2, RecordFound},
        {"index 0", Records({12, 9}), 0, RecordBadIndex},
        {"negative index", Records({12, 9}), -1, RecordBadIndex},
        {"index past the last record", Records({12, 9}), 3, RecordHeaderCut},
    };
    // Record 1 is stepped over by its R alone: an R of 0 there still lets record 2 be found, while
    // an R past the end hides every later record. Index 3 of a two-record package finds no bytes
    // for its R and reports a cut header.
    for (const Case& c : cases)
        EXPECT_EQ(Locate(c.bytes, c.index), c.expected) << c.what;
}

TEST(LocatePackageRecord, FillsTheRecordFromItsFields) {
    // Record 1: an R of 12 covers 4 bytes of U and an 8-byte stream that starts with the
    // signature. Record 2 then begins at SmallOffset + 4 + 12 = 32.
    PackageBytes bytes = Prefix();
    PutU32(bytes, 12);         // record 1: R
    PutU32(bytes, 0x11223344); // U
    bytes.insert(bytes.end(), {'B', 'Z', 'h', '9', 1, 2, 3, 4});
    PutU32(bytes, 5); // record 2: R
    PutU32(bytes, 77);
    bytes.push_back('s');
    bytes.insert(bytes.end(), {'t', 'a', 'i', 'l'}); // trailing bytes change nothing

    PackageRecord one{}, two{};
    ASSERT_EQ(Locate(bytes, 1, &one), RecordFound);
    // offset is where R stands; the stream starts 8 bytes later, after R and U, and streamSize is
    // R - 4.
    EXPECT_EQ(one.offset, SmallOffset);
    EXPECT_EQ(one.recordSize, 12u);
    EXPECT_EQ(one.uncompressedSize, 0x11223344u);
    EXPECT_EQ(one.stream, bytes.data() + SmallOffset + 8);
    EXPECT_EQ(one.streamSize, 8u);
    ASSERT_EQ(Locate(bytes, 2, &two), RecordFound);
    EXPECT_EQ(two.offset, SmallOffset + 4 + 12);
    EXPECT_EQ(two.uncompressedSize, 77u);
    EXPECT_EQ(two.streamSize, 1u);
    EXPECT_EQ(two.stream[0], 's');
}

// The faults of the shared test library, seen by the locate step alone:
// only a fault in the R fields or the file length stops it.
TEST(LocatePackageRecord, BuilderPackagesAndTheirFaults) {
    // The undamaged package is located first; its two records are the reference for the offsets
    // and the trailing-bytes check below.
    const PackageContents contents = SampleContents();
    const PackageBytes good = GoodPackage(contents);
    PackageRecord goodRecords[2]{};
    for (int n = 1; n <= 2; ++n)
        ASSERT_EQ(
            LocatePackageRecord(good.data(), good.size(), PackageOffset, n, &goodRecords[n - 1]),
            RecordFound);
    // Record 2 follows record 1's R and body directly, and the end of record 2 is the end of the
    // file.
    EXPECT_EQ(goodRecords[1].offset, PackageOffset + 4 + goodRecords[0].recordSize);
    EXPECT_EQ(goodRecords[1].offset + 4 + goodRecords[1].recordSize, good.size());

    // A cut or overlong record 1 makes both locates fail, because reaching record 2 means stepping
    // over record 1 by its R. A changed block byte or a smaller U goes unseen here, since locating
    // compares only R with the file length.
    struct Case {
        Fault fault;
        int record;
        int expected1, expected2;
    } cases[] = {
        {Fault::NoPackage, 1, RecordNoPackage, RecordNoPackage},
        {Fault::CutRecord, 1, RecordPastEnd, RecordPastEnd},
        {Fault::CutRecord, 2, RecordFound, RecordPastEnd},
        {Fault::RecordPastEnd, 1, RecordPastEnd, RecordPastEnd},
        {Fault::RecordPastEnd, 2, RecordFound, RecordPastEnd},
        {Fault::TrailingBytes, 2, RecordFound, RecordFound},
        {Fault::ChangedBlockByte, 1, RecordFound, RecordFound},
        {Fault::SmallerU, 2, RecordFound, RecordFound},
    };
    for (const Case& c : cases) {
        PackageBytes bad = DamagedPackage(contents, c.fault, c.record);
        int expected[2] = {c.expected1, c.expected2};
        for (int n = 1; n <= 2; ++n) {
            PackageRecord record{};
            EXPECT_EQ(LocatePackageRecord(bad.data(), bad.size(), PackageOffset, n, &record),
                      expected[n - 1])
                << FaultName(c.fault) << " in record " << c.record << ", locating " << n;
        }
    }

    // Trailing bytes leave both records exactly where and what they were.
    PackageBytes signed_ = DamagedPackage(contents, Fault::TrailingBytes, 2);
    for (int n = 1; n <= 2; ++n) {
        PackageRecord record{};
        ASSERT_EQ(LocatePackageRecord(signed_.data(), signed_.size(), PackageOffset, n, &record),
                  RecordFound);
        EXPECT_EQ(record.offset, goodRecords[n - 1].offset);
        EXPECT_EQ(record.streamSize, goodRecords[n - 1].streamSize);
        // The records point into different buffers, so the stream bytes are compared rather than
        // the pointers.
        EXPECT_EQ(0, std::memcmp(record.stream, goodRecords[n - 1].stream, record.streamSize));
    }
}

TEST(HasStreamSignature, OnlyBZh9AtTheStartCounts) {
    // Exactly four bytes are compared, case-sensitive, and the block-size digit must be 9. Fewer
    // than four bytes fail even when they match so far, longer input passes on its first four, and
    // a null pointer is refused.
    struct Case {
        const char* bytes;
        size_t size;
        int expected;
    } cases[] = {
        {"BZh9", 4, 1}, {"BZh91AY&SY", 10, 1}, {"BZh1", 4, 0}, {"BZh8", 4, 0}, {"AZh9", 4, 0},
        {"BYh9", 4, 0}, {"BZi9", 4, 0},        {"bzh9", 4, 0}, {"BZh9", 3, 0}, {"", 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HasStreamSignature(reinterpret_cast<const uint8_t*>(c.bytes), c.size), c.expected)
            << c.bytes << " of " << c.size;
    EXPECT_EQ(HasStreamSignature(nullptr, 4), 0);
    // A stream the builder makes with its default block size passes.
    PackageBytes stream = CompressStream(PackageBytes(100, 'a'));
    // CompressStream with no block size writes the digit 9 and passes; block size 1 writes a 1 in
    // the same place and is refused.
    EXPECT_EQ(HasStreamSignature(stream.data(), stream.size()), 1);
    stream = CompressStream(PackageBytes(100, 'a'), 1);
    EXPECT_EQ(HasStreamSignature(stream.data(), stream.size()), 0);
}

// lastStep is the status that ended the walk, and position is where NextArchiveEntry left it.
// names and contents are copies, so they outlive the archive bytes.
struct WalkResult {
    std::vector<std::string> names;
    std::vector<std::string> contents;
    int lastStep;
    size_t position;
};

WalkResult Walk(const std::string& archive) {
    WalkResult result{};
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(archive.data());
    ArchiveEntry entry{};
    // The loop keeps the status it stopped on, so a clean end can be told apart from a broken
    // entry.
    while ((result.lastStep = NextArchiveEntry(bytes, archive.size(), &result.position, &entry)) ==
           ArchiveEntryRead) {
        result.names.emplace_back(entry.name, entry.nameLength);
        // The name must end at a zero inside the archive bytes, so strlen has to agree with
        // nameLength.
        EXPECT_EQ(std::strlen(entry.name), entry.nameLength);
        result.contents.emplace_back(reinterpret_cast<const char*>(entry.content), entry.size);
    }
    return result;
}

// The layout the walk reads: name, a zero byte, a little-endian u32 size, then the content. A size
// other than content.size() builds an entry that claims more than it holds.
std::string Entry(const std::string& name, uint32_t size, const std::string& content) {
    std::string bytes = name;
    bytes.push_back('\0');
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>(size >> (8 * i)));
    return bytes + content;
}

std::string Entry(const std::string& name, const std::string& content) {
    return Entry(name, static_cast<uint32_t>(content.size()), content);
}

TEST(NextArchiveEntry, WalksGoodArchivesAndStopsAtBrokenEntries) {
    const std::string two =
        Entry("Update.ini", "[App]") + Entry("Patch.dat", std::string("\0\1", 2));
    // A zero byte where a name would begin ends the walk cleanly, so zero fill after the last
    // entry is not an error. Empty.txt ends at 9 + 1 + 4 = 14. A size of 0xFFFFFFFF is a cut
    // content, not a wrap. A broken entry leaves position at its own start: 12 after the 5 + 1 + 4
    // + 2 bytes of A.txt.
    struct Case {
        const char* what;
        std::string archive;
        std::vector<std::string> names;
        int lastStep;
        size_t stopPosition; // where the walk stands after its last entry
    } cases[] = {
        {"no bytes", "", {}, ArchiveEnd, 0},
        {"first byte zero", std::string("\0Update.ini", 11), {}, ArchiveEnd, 0},
        {"two entries up to the end", two, {"Update.ini", "Patch.dat"}, ArchiveEnd, two.size()},
        {"zero fill ends the walk",
         two + std::string(50, '\0'),
         {"Update.ini", "Patch.dat"},
         ArchiveEnd,
         two.size()},
        {"empty content", Entry("Empty.txt", ""), {"Empty.txt"}, ArchiveEnd, 14},
        {"name without its zero", "Update.ini", {}, ArchiveNameUnterminated, 0},
        {"no size field", std::string("a\0", 2), {}, ArchiveSizeCut, 0},
        {"three bytes of size", std::string("a\0\1\0\0", 5), {}, ArchiveSizeCut, 0},
        {"content one byte short", Entry("a", 5, "1234"), {}, ArchiveContentCut, 0},
        {"size of 0xFFFFFFFF", Entry("a", 0xFFFFFFFFu, "1234"), {}, ArchiveContentCut, 0},
        {"good entry, then a cut one",
         Entry("A.txt", "aa") + Entry("B.txt", 100, "bb"),
         {"A.txt"},
         ArchiveContentCut,
         12},
        {"good entry, then a name to the end",
         Entry("A.txt", "aa") + "B.txt",
         {"A.txt"},
         ArchiveNameUnterminated,
         12},
    };
    for (const Case& c : cases) {
        WalkResult walked = Walk(c.archive);
        EXPECT_EQ(walked.names, c.names) << c.what;
        EXPECT_EQ(walked.lastStep, c.lastStep) << c.what;
        EXPECT_EQ(walked.position, c.stopPosition) << c.what;
    }
    // The contents are checked once on two, including the bytes 0 and 1 that a C string would stop
    // at.
    WalkResult walked = Walk(two);
    ASSERT_EQ(walked.contents.size(), 2u);
    EXPECT_EQ(walked.contents[0], "[App]");
    EXPECT_EQ(walked.contents[1], std::string("\0\1", 2));
}

TEST(NextArchiveEntry, ReadsTheArchivesTheBuilderMakes) {
    PackageContents contents = SampleContents();
    PackageBytes archive = MakeAttachmentArchive(contents.files);
    std::string bytes(archive.begin(), archive.end());
    // The builder's own archive must walk to a clean end, giving the files in the order they were
    // passed.
    WalkResult walked = Walk(bytes);
    EXPECT_EQ(walked.lastStep, ArchiveEnd);
    ASSERT_EQ(walked.names.size(), contents.files.size());
    for (size_t i = 0; i < contents.files.size(); ++i) {
        EXPECT_EQ(walked.names[i], contents.files[i].name);
        EXPECT_EQ(walked.contents[i],
                  std::string(contents.files[i].content.begin(), contents.files[i].content.end()));
    }
}

TEST(IsPlainFileName, AcceptsOnlyNamesThatStayInTheWorkspace) {
    // 259 characters is the longest name accepted, and 260 is the first refused.
    const std::string longest(259, 'n'), tooLong(260, 'n');
    // Refused: the empty name, all-dot names, either slash, any colon, < > " | ? *, control
    // characters such as tab and 0x1F, and a trailing dot or space. Device names are refused in
    // any case, with or without an extension, also as CON followed by a space and NUL or PRN
    // followed by more dots; COM0 and LPT0 count too. Look-alikes such as COM10, LPT, NULL.txt,
    // Console.ini and CONFIG.SYS pass, as do inner spaces, inner dots and a leading dot.
    struct Case {
        std::string name;
        int expected;
    } cases[] = {
        {"Update.ini", 1},  {"a", 1},
        {"Read me.txt", 1}, {"x.y.z", 1},
        {".hidden", 1},     {"\xE9t\xE9.txt", 1},
        {"CONFIG.SYS", 1},  {"COM\xB4", 1},
        {"COM10", 1},       {"LPT", 1},
        {"NULL.txt", 1},    {"Console.ini", 1},
        {longest, 1},       {"", 0},
        {".", 0},           {"..", 0},
        {"...", 0},         {"..\\x", 0},
        {"a\\b", 0},        {"a/b", 0},
        {"/etc", 0},        {"C:x", 0},
        {"x:stream", 0},    {"a<b", 0},
        {"a>b", 0},         {"a\"b", 0},
        {"a|b", 0},         {"a?", 0},
        {"a*", 0},          {"a\tb", 0},
        {"\x1f", 0},        {"a.", 0},
        {"a ", 0},          {"CON", 0},
        {"con", 0},         {"Con.txt", 0},
        {"NUL", 0},         {"aux.ini", 0},
        {"PRN", 0},         {"COM1", 0},
        {"lpt9.txt", 0},    {"CON .txt", 0},
        {"CONIN$", 0},      {"conout$.log", 0},
        {"COM0", 0},        {"lpt0.txt", 0},
        {"COM\xB9", 0},     {"lpt\xB2.txt", 0},
        {"Com\xB3", 0},     {"NUL..txt", 0},
        {"prn. .txt", 0},   {tooLong, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPlainFileName(c.name.c_str()), c.expected) << "'" << c.name << "'";
    // A null name is refused.
    EXPECT_EQ(IsPlainFileName(nullptr), 0);
}

} // namespace
