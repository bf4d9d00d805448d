// The builder's package writer: archives, streams, records and whole
// packages, read back with the portable reader the applier uses.
#include <gtest/gtest.h>
#include "format/package_format.h"
#include "package_faults.h"
#include "package/package_files.h"
#include "package/update_settings.h"

#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

using namespace package_faults;
namespace fs = std::filesystem;

namespace {

// The bytes of the string, without a terminating zero.
PackageBytes Text(const std::string& text) {
    return PackageBytes(text.begin(), text.end());
}

// A folder of its own under the temporary folder, removed at the end.
struct TempFolder : ::testing::Test {
    fs::path root;
    void SetUp() override {
        std::random_device random;
        // A random number in the name keeps two runs from sharing a folder.
        root = fs::temp_directory_path() / ("tarvelion-pkg-" + std::to_string(random()));
        fs::create_directories(root);
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    void Put(const fs::path& path, const PackageBytes& bytes) {
        WriteFileBytes(path.string(), bytes);
    }
};

TEST(MakeAttachmentArchive, LaysOutNameZeroSizeAndContent) {
    // A.txt takes five name bytes, a zero, the size 3 as 03 00 00 00, then xyz. B has no content,
    // so its entry ends with four zero size bytes: 19 bytes in all.
    PackageBytes archive = MakeAttachmentArchive({{"A.txt", Text("xyz")}, {"B", {}}});
    PackageBytes expected = {'A', '.', 't', 'x', 't', 0, 3, 0, 0, 0,
                             'x', 'y', 'z', 'B', 0,   0, 0, 0, 0};
    EXPECT_EQ(archive, expected);
    // No files make an empty archive, with no terminator added.
    EXPECT_TRUE(MakeAttachmentArchive({}).empty());
}

TEST(MakeAttachmentArchive, RefusesNamesTheApplierWouldNotWrite) {
    // The names the plain-name rule refuses: empty, dots, either separator, a drive colon, a
    // device name, a wildcard and a trailing dot.
    const char* refused[] = {"", "..", "sub\\x.txt", "sub/x.txt", "C:x", "NUL", "a?", "a."};
    for (const char* name : refused)
        EXPECT_THROW(MakeAttachmentArchive({{name, Text("x")}}), std::runtime_error) << name;
    // A zero inside the name would end it early in the archive.
    EXPECT_THROW(MakeAttachmentArchive({{std::string("a\0b", 3), Text("x")}}), std::runtime_error);
    // Two entries for one Windows file: the second would silently win.
    EXPECT_THROW(MakeAttachmentArchive({{"Readme.txt", Text("1")}, {"README.TXT", Text("2")}}),
                 std::runtime_error);
}

TEST(CompressStream, BlocksEndedWhereAskedKeepOneStreamOfTheSameData) {
    // Sparse bytes, then random ones: unlike halves that compress smaller in
    // blocks of their own.
    PackageBytes data(300000, 0);
    // Every 97th byte of the first 300000 is 1, then come 100000 bytes from 0 to 15.
    std::mt19937 random(5);
    for (size_t i = 0; i < data.size(); i += 97)
        data[i] = 1;
    for (int i = 0; i < 100000; ++i)
        data.push_back(static_cast<uint8_t>(random() % 16));
    // Without cuts the result must match CompressStream byte for byte.
    EXPECT_EQ(CompressStreamInBlocks(data, {}), CompressStream(data));
    for (const std::vector<size_t>& cuts :
         {std::vector<size_t>{300000}, std::vector<size_t>{1, 150000, 300000, 399999}}) {
        PackageBytes stream = CompressStreamInBlocks(data, cuts);
        // Cuts at these positions must change the stream, so a requested block end is not ignored.
        EXPECT_NE(stream, CompressStream(data));
        PackageBytes archive = MakeAttachmentArchive({{"Patch.dat", data}});
        // The cuts are applied to the archive, whose 14 header bytes (a 9-byte name, a zero and a
        // 4-byte size) shift them slightly against the data. The unpacked file still has to match
        // every byte.
        PackageBytes record = MakePackageRecord(CompressStreamInBlocks(archive, cuts),
                                                static_cast<uint32_t>(archive.size()));
        std::vector<AttachmentFile> files =
            UnpackStream(PackageOfRecords(MakeArchiveRecord(archive), record), 2);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].content, data);
    }
    // One cut at the boundary between the two halves gives a smaller stream than the default.
    EXPECT_LT(CompressStreamInBlocks(data, {300000}).size(), CompressStream(data).size());
}

TEST(CompressStream, UsesTheRequestedBlockSizeAndRoundTrips) {
    PackageBytes data;
    std::mt19937 random(7);
    for (int i = 0; i < 200000; ++i) // incompressible: the worst case room is needed
        data.push_back(static_cast<uint8_t>(random()));
    for (int blockSize : {1, 9}) {
        PackageBytes stream = CompressStream(data, blockSize);
        ASSERT_GE(stream.size(), 4u);
        // The fourth byte is the block-size digit, '1' or '9'.
        EXPECT_EQ(stream[3], '0' + blockSize);
        PackageBytes archive = MakeAttachmentArchive({{"Patch.dat", data}});
        PackageBytes package =
            PackageOfRecords(MakeArchiveRecord(archive), MakeArchiveRecord(archive));
        std::vector<AttachmentFile> files = UnpackStream(package, 2);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].content, data);
    }
    // Block sizes run from 1 to 9; 10 is refused.
    EXPECT_THROW(CompressStream(data, 10), std::runtime_error);
    // An empty folder packs to an empty archive, which must still compress.
    PackageBytes empty = CompressStream({});
    EXPECT_EQ(HasStreamSignature(empty.data(), empty.size()), 1);
    // Two empty archives unpack to no files.
    EXPECT_TRUE(UnpackStream(PackageOfArchives({}, {}), 1).empty());
}

TEST(MakePackageRecord, CountsUAndTheStreamInR) {
    // R is 4 bytes for U plus 5 stream bytes, so 9; U 0x01020304 is written 04 03 02 01.
    PackageBytes record = MakePackageRecord({'B', 'Z', 'h', '9', 'q'}, 0x01020304);
    PackageBytes expected = {9, 0, 0, 0, 4, 3, 2, 1, 'B', 'Z', 'h', '9', 'q'};
    EXPECT_EQ(record, expected);
}

TEST(MakePackage, RefusesAnApplierOfTheWrongSizeOrKind) {
    PackageContents contents = SampleContents();
    // The applier must be exactly PackageOffset bytes long and start with MZ. shorter has the MZ
    // but one byte too few, longer is the accepted applier plus a byte, and notExe has the right
    // size but no MZ.
    PackageBytes shorter(PackageOffset - 1, 0), longer = StandInApplier(), notExe(PackageOffset, 0);
    shorter[0] = 'M', shorter[1] = 'Z';
    longer.push_back(0);
    for (const PackageBytes* applier : {&shorter, &longer, &notExe})
        EXPECT_THROW(MakePackage(*applier, contents.files, contents.patchData), std::runtime_error);
    try {
        MakePackage(longer, contents.files, contents.patchData);
    } catch (const std::runtime_error& e) {
        // The publisher must learn why, not only that.
        EXPECT_NE(std::string(e.what()).find(std::to_string(PackageOffset)), std::string::npos)
            << e.what();
    }
}

TEST(MakePackage, KeepsTheApplierAndCarriesBothStreams) {
    PackageContents contents = SampleContents();
    PackageBytes applier = StandInApplier();
    // A changed byte shows that the package copies the given applier byte for byte.
    applier[100] = 0x42;
    PackageBytes package = MakePackage(applier, contents.files, contents.patchData);
    ASSERT_GT(package.size(), applier.size());
    EXPECT_TRUE(std::equal(applier.begin(), applier.end(), package.begin()));

    std::vector<AttachmentFile> one = UnpackStream(package, 1);
    ASSERT_EQ(one.size(), contents.files.size());
    for (size_t i = 0; i < one.size(); ++i) {
        // Stream 1 keeps the order of contents.files.
        EXPECT_EQ(one[i].name, contents.files[i].name);
        EXPECT_EQ(one[i].content, contents.files[i].content);
    }
    std::vector<AttachmentFile> two = UnpackStream(package, 2);
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two[0].name, "Patch.dat");
    EXPECT_EQ(two[0].content, contents.patchData);

    // Nothing follows record 2: the package ends where its R says.
    PackageRecord record2{};
    ASSERT_EQ(LocatePackageRecord(package.data(), package.size(), PackageOffset, 2, &record2),
              RecordFound);
    EXPECT_EQ(record2.offset + 4 + record2.recordSize, package.size());
}

TEST(DamagedPackage, EveryFaultIsRefusedByTheReaderExceptTrailingBytes) {
    PackageContents contents = SampleContents();
    // A larger U is read in both streams, while a smaller one is refused. Cutting record 1, or
    // sending it past the end, also breaks stream 2, because reaching record 2 steps over record 1
    // by its R. Damage inside record 1's stream leaves stream 2 readable.
    struct Case {
        Fault fault;
        int record;
        bool stream1Good, stream2Good;
    } cases[] = {
        {Fault::ChangedBlockByte, 1, false, true}, {Fault::ChangedBlockByte, 2, true, false},
        {Fault::SmallerU, 1, false, true},         {Fault::SmallerU, 2, true, false},
        {Fault::LargerU, 1, true, true},           {Fault::LargerU, 2, true, true},
        {Fault::CutRecord, 1, false, false},       {Fault::CutRecord, 2, true, false},
        {Fault::BlockSize1, 1, false, true},       {Fault::BlockSize1, 2, true, false},
        {Fault::RecordPastEnd, 1, false, false},   {Fault::RecordPastEnd, 2, true, false},
        {Fault::NoPackage, 1, false, false},       {Fault::TrailingBytes, 2, true, true},
    };
    for (const Case& c : cases) {
        PackageBytes bad = DamagedPackage(contents, c.fault, c.record);
        bool good[2] = {c.stream1Good, c.stream2Good};
        for (int n = 1; n <= 2; ++n) {
            if (good[n - 1])
                EXPECT_NO_THROW(UnpackStream(bad, n)) << FaultName(c.fault) << c.record << n;
            else
                EXPECT_THROW(UnpackStream(bad, n), std::runtime_error)
                    << FaultName(c.fault) << c.record << n;
        }
    }
}

TEST_F(TempFolder, ReadPackageFolderTakesTheRegularFilesDirectlyInIt) {
    Put(root / "Update.ini", Text("[App]"));
    Put(root / "Package.bmp", PackageBytes{'B', 'M', 0, 1});
    Put(root / "Empty.txt", {});
    fs::create_directories(root / "sub");
    // A file in a subfolder is not packed.
    Put(root / "sub" / "Nested.txt", Text("not packed"));
    std::vector<AttachmentFile> files = ReadPackageFolder(root.string());
    ASSERT_EQ(files.size(), 3u);
    // The files come back in name order.
    EXPECT_EQ(files[0].name, "Empty.txt");
    EXPECT_TRUE(files[0].content.empty());
    EXPECT_EQ(files[1].name, "Package.bmp");
    EXPECT_EQ(files[1].content, (PackageBytes{'B', 'M', 0, 1}));
    EXPECT_EQ(files[2].name, "Update.ini");
    // A missing folder throws instead of giving an empty list.
    EXPECT_THROW(ReadPackageFolder((root / "missing").string()), std::runtime_error);
}

TEST_F(TempFolder, WritePackageWritesTheWholePackageOrNothing) {
    PackageContents contents = SampleContents();
    fs::path applier = root / "applier.exe", out = root / "out.exe";
    Put(applier, StandInApplier());
    // An earlier file at the output path must be replaced.
    Put(out, Text("an older package"));
    WritePackage(applier.string(), contents.files, contents.patchData, out.string());
    // The written file equals GoodPackage byte for byte, and no .part file is left beside it.
    EXPECT_EQ(ReadFileBytes(out.string()), GoodPackage(contents));
    EXPECT_FALSE(fs::exists(out.string() + ".part"));

    // A refused applier leaves the earlier output as it was.
    PackageBytes before = ReadFileBytes(out.string());
    Put(applier, Text("MZ too short"));
    EXPECT_THROW(WritePackage(applier.string(), contents.files, contents.patchData, out.string()),
                 std::runtime_error);
    EXPECT_EQ(ReadFileBytes(out.string()), before);
    // Writing over the applier itself would destroy the input.
    Put(applier, StandInApplier());
    EXPECT_THROW(
        WritePackage(applier.string(), contents.files, contents.patchData, applier.string()),
        std::runtime_error);
    // The refusal leaves the applier file unchanged.
    EXPECT_EQ(ReadFileBytes(applier.string()), StandInApplier());
}

// The main file and the Silence switch, read as the applier reads
// Update.ini: names without regard to case, the first key of a name, the
// number a value begins with.
TEST(UpdateSettings, ReadAsTheApplierReadsThem) {
    struct Case {
        const char* name;
        const char* ini; // nullptr: the package has no Update.ini
        const char* mainFile;
        bool silence;
    };
    // Without Update.ini or an [App] section, MainFile is empty and Silence is on; a MainFile
    // under another section is ignored. Key names match in any case, and spaces and quotes around
    // the value are dropped. The first of two keys wins. Silence takes the number its value begins
    // with, so a value with no number, or an empty one, turns Silence off.
    const Case cases[] = {
        {"no Update.ini", nullptr, "", true},
        {"no [App]", "[Path]\r\nMainFile=other.exe\r\n", "", true},
        {"both keys", "[App]\r\nMainFile=bin\\App.exe\r\nSilence=0\r\n", "bin\\App.exe", false},
        {"names in any case", "[app]\r\nmainfile = \"App.exe\" \r\nSILENCE=1\r\n", "App.exe", true},
        {"the first of two keys", "[App]\r\nMainFile=a.exe\r\nMainFile=b.exe\r\n", "a.exe", true},
        {"a number with words after it", "[App]\r\nSilence=0 (ask)\r\n", "", false},
        {"no number", "[App]\r\nSilence=yes\r\n", "", false},
        {"an empty value", "[App]\r\nSilence=\r\n", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackageBytes ini;
        if (c.ini)
            ini.assign(c.ini, c.ini + std::strlen(c.ini));
        const UpdateSettings settings = ReadUpdateSettings(c.ini ? &ini : nullptr);
        EXPECT_EQ(settings.mainFile, c.mainFile);
        EXPECT_EQ(settings.silence, c.silence);
    }
}

} // namespace
