#include "format/package_stream.h"

#include <bzlib.h>

namespace {

int Decode(const uint8_t* file, size_t fileSize, size_t packageOffset, int streamIndex,
           size_t largestArchive, ZeroedAllocator allocate, PackageStream* stream) {
    stream->recordStatus = 0;
    stream->bzipStatus = 0;
    stream->archive = NULL;
    stream->archiveSize = 0;
    stream->recordStatus =
        LocatePackageRecord(file, fileSize, packageOffset, streamIndex, &stream->record);
    if (stream->recordStatus != RecordFound)
        return StreamBadRecord;
    const PackageRecord* record = &stream->record;
    if (!HasStreamSignature(record->stream, record->streamSize))
        return StreamNoSignature;
    // U + 1 must not wrap around: a U of 0xFFFFFFFF asks for more than a
    // 32-bit process can have anyway.
    const uint64_t largestRoom = (size_t)-1;
    if ((uint64_t)record->uncompressedSize + 1 > largestRoom ||
        record->uncompressedSize > largestArchive)
        return StreamTooLarge;
    stream->archive = (uint8_t*)allocate((size_t)record->uncompressedSize + 1);
    if (stream->archive == NULL)
        return StreamNoMemory;
    unsigned int produced = record->uncompressedSize;
    // bzip2 takes non-const pointers but does not write through the source.
    stream->bzipStatus = BZ2_bzBuffToBuffDecompress(
        (char*)stream->archive, &produced, (char*)record->stream, record->streamSize, 0, 0);
    if (stream->bzipStatus != BZ_OK)
        return StreamBadData;
    // Only the bytes the stream produced are archive: an entry that runs
    // into the zero fill behind them is cut off, not a file of zeros.
    stream->archiveSize = produced;
    return StreamDecoded;
}

} // namespace

int DecodePackageStream(const uint8_t* file, size_t fileSize, size_t packageOffset, int streamIndex,
                        size_t largestArchive, ZeroedAllocator allocate, PackageStream* stream) {
    stream->status =
        Decode(file, fileSize, packageOffset, streamIndex, largestArchive, allocate, stream);
    return stream->status;
}

const char* StreamStatusText(const PackageStream* stream) {
    switch (stream->status) {
    case StreamDecoded:
        return "decoded";
    case StreamNoSignature:
        return "the stream is not bzip2 with 900 kB blocks (no \"BZh9\")";
    case StreamTooLarge:
        return "the uncompressed size is too large";
    case StreamNoMemory:
        return "out of memory";
    case StreamBadData:
        break;
    default:
        switch (stream->recordStatus) {
        case RecordNoPackage:
            return "no package follows the applier";
        case RecordHeaderCut:
            return "the file ends inside a record's size field";
        case RecordTooSmall:
            return "a record is too small to hold its uncompressed size";
        case RecordPastEnd:
            return "a record reaches past the end of the file";
        default:
            return "no such record";
        }
    }
    switch (stream->bzipStatus) {
    case BZ_DATA_ERROR:
    case BZ_DATA_ERROR_MAGIC:
        return "the compressed data is damaged (a bzip2 checksum fails)";
    case BZ_OUTBUFF_FULL:
        return "the stream holds more than its uncompressed size says";
    case BZ_UNEXPECTED_EOF:
        return "the compressed stream is cut off";
    case BZ_MEM_ERROR:
        return "out of memory";
    default:
        return "bzip2 refused the stream";
    }
}
