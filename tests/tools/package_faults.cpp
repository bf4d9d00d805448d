#include "package_faults.h"

#include "format/file_names.h"
#include "format/package_format.h"
#include "package/package_reader.h"

#include <stdexcept>

namespace package_faults {

namespace {

void PutU32LE(PackageBytes& bytes, size_t at, uint32_t value) {
    // bytes.at on the field's last byte checks that all four bytes lie inside, so a field past the
    // end throws std::out_of_range instead of writing past the buffer.
    WriteU32LE(&bytes.at(at + 3) - 3, value);
}

PackageBytes TextBytes(const std::string& text) {
    return PackageBytes(text.begin(), text.end());
}

PackageBytes Stream2Archive(const PackageContents& contents) {
    // The second stream's archive holds one file, the patch data under its format name.
    return MakeAttachmentArchive({{PATCH_DATA_FILE_NAME, contents.patchData}});
}

PackageRecord Locate(const PackageBytes& package, int record) {
    PackageRecord found{};
    int status = LocatePackageRecord(package.data(), package.size(), PackageOffset, record, &found);
    // Any status other than RecordFound becomes an exception naming the record and the status, so
    // a test fails at the lookup and not later.
    if (status != RecordFound)
        throw std::runtime_error("record " + std::to_string(record) + " not found, status " +
                                 std::to_string(status));
    return found;
}

} // namespace

PackageBytes StandInApplier() {
    // Zeroed bytes up to PackageOffset, marked 'M','Z' at the start; the records are appended
    // after them.
    PackageBytes applier(PackageOffset, 0);
    applier[0] = 'M';
    applier[1] = 'Z';
    return applier;
}

PackageContents SampleContents() {
    PackageContents contents;
    contents.files = {
        {"Update.ini", TextBytes("[App]\r\nAppName=Sample\r\nShowSplash=0\r\n")},
        {"License.txt", TextBytes("Line one\r\nLine two\r\n")},
        {"Package.bmp", PackageBytes{'B', 'M', 0, 0, 0, 0, 0xFF, 0x80, 0, 1}},
    };
    // Filler patch data whose bytes vary: byte i is the low byte of (i * 7919) >> 3, so i = 1
    // gives 989, stored as 221.
    for (int i = 0; i < 3000; ++i)
        contents.patchData.push_back(static_cast<uint8_t>((i * 7919) >> 3));
    return contents;
}

PackageBytes PackageOfRecords(const PackageBytes& record1, const PackageBytes& record2,
                              const PackageBytes& applier) {
    return AppendRecords(applier, record1, record2);
}

PackageBytes PackageOfArchives(const PackageBytes& archive1, const PackageBytes& archive2,
                               const PackageBytes& applier) {
    return PackageOfRecords(MakeArchiveRecord(archive1), MakeArchiveRecord(archive2), applier);
}

PackageBytes GoodPackage(const PackageContents& contents, const PackageBytes& applier) {
    return MakePackage(applier, contents.files, contents.patchData);
}

const char* FaultName(Fault fault) {
    switch (fault) {
    case Fault::ChangedBlockByte:
        return "ChangedBlockByte";
    case Fault::LargerU:
        return "LargerU";
    case Fault::SmallerU:
        return "SmallerU";
    case Fault::CutRecord:
        return "CutRecord";
    case Fault::BlockSize1:
        return "BlockSize1";
    case Fault::RecordPastEnd:
        return "RecordPastEnd";
    case Fault::NoPackage:
        return "NoPackage";
    case Fault::TrailingBytes:
        return "TrailingBytes";
    }
    return "?";
}

PackageBytes DamagedPackage(const PackageContents& contents, Fault fault, int record,
                            const PackageBytes& applier) {
    if (record != 1 && record != 2)
        throw std::invalid_argument("a package has records 1 and 2");
    PackageBytes archives[2] = {MakeAttachmentArchive(contents.files), Stream2Archive(contents)};
    PackageBytes records[2];
    for (int i = 0; i < 2; ++i) {
        // Only the faulted record under BlockSize1 is compressed with block size 1, so its case
        // below changes nothing further.
        int blockSize = (fault == Fault::BlockSize1 && i == record - 1) ? 1 : 9;
        records[i] = MakePackageRecord(CompressStream(archives[i], blockSize),
                                       static_cast<uint32_t>(archives[i].size()));
    }
    PackageBytes package = PackageOfRecords(records[0], records[1], applier);
    PackageRecord target = Locate(package, record);
    // The uncompressed-size field follows the record's leading size field; the stream begins after
    // the full header.
    size_t uField = target.offset + RecordSizeFieldBytes;
    size_t streamStart = target.offset + RecordHeaderBytes;

    switch (fault) {
    case Fault::ChangedBlockByte: {
        // Behind "BZh9", the 48-bit block magic and the block CRC lies the
        // block's coded data; the stream ends with a 10-byte trailer.
        const size_t blockData = StreamSignatureBytes + 6 + 4, trailer = 10;
        // The stream must keep at least 8 coded bytes between the block's header and the trailer;
        // the byte flipped lies midway through them.
        if (target.streamSize < blockData + trailer + 8)
            throw std::invalid_argument("the record's stream has no block to damage");
        package[streamStart + blockData + (target.streamSize - blockData - trailer) / 2] ^= 0x55;
        break;
    }
    case Fault::LargerU:
        PutU32LE(package, uField, target.uncompressedSize + LargerUExtra);
        break;
    case Fault::SmallerU:
        PutU32LE(package, uField, target.uncompressedSize - 1);
        break;
    case Fault::CutRecord:
        package.resize(streamStart + target.streamSize / 2);
        break;
    case Fault::BlockSize1:
        break;
    case Fault::RecordPastEnd:
        // The record's leading size field claims one byte more than follows it, so the record runs
        // a byte past the package's end.
        PutU32LE(package, target.offset,
                 static_cast<uint32_t>(package.size() - target.offset - RecordSizeFieldBytes + 1));
        break;
    case Fault::NoPackage:
        package = applier;
        break;
    case Fault::TrailingBytes: {
        PackageBytes signature = TextBytes("SIGNATURE BLOCK");
        // 512 bytes, the text followed by 0xA5 padding, appended after the last record.
        signature.resize(512, 0xA5);
        package.insert(package.end(), signature.begin(), signature.end());
        break;
    }
    }
    return package;
}

std::vector<AttachmentFile> UnpackStream(const PackageBytes& package, int stream) {
    return ReadPackageStream(package, stream).files;
}

void WritePackageFile(const std::string& path, const PackageBytes& package) {
    WriteFileBytes(path, package);
}

} // namespace package_faults
