/*
 * Decodes one package stream in two ways that reach the same verdicts. Decode locates the record
 * in memory, checks the signature and size, and lets bzip2 decompress it in one call into a
 * zero-filled buffer of U + 1 bytes. DecodeInPieces locates the record through a reader;
 * DecompressInPieces then feeds bzip2 half of a caller buffer at a time and hands each output
 * window to WalkPiece, which walks the archive and calls the sink. ArchiveWalk carries the partly
 * read entry from one window to the next. The public functions store the result in stream->status,
 * which StreamStatusText explains together with recordStatus and bzipStatus.
 */
#include "format/package_stream.h"

#include <bzlib.h>
#include <string.h>

namespace {

int Decode(const uint8_t* file, size_t fileSize, size_t packageOffset, int streamIndex,
           size_t largestArchive, ZeroedAllocator allocate, PackageStream* stream) {
    // Every field is reset first, so the caller sees a null archive and zero sizes whichever step
    // fails.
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
    // The test is done in 64 bits so U + 1 cannot wrap. With a 64-bit size_t the first test never
    // fires, and only largestArchive can refuse.
    if ((uint64_t)record->uncompressedSize + 1 > largestRoom ||
        record->uncompressedSize > largestArchive)
        return StreamTooLarge;
    // The extra byte keeps the request at 1 or more even when U is 0.
    stream->archive = (uint8_t*)allocate((size_t)record->uncompressedSize + 1);
    if (stream->archive == NULL)
        return StreamNoMemory;
    // produced enters as the room bzip2 may fill (U) and leaves as the count it wrote; a stream
    // longer than U makes bzip2 return BZ_OUTBUFF_FULL.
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

// LocatePackageRecord's walk over a file that is read a field at a time.
// RecordUnreadable: a read failed, which says nothing about the package.
enum { RecordUnreadable = -100 };

// Makes the same checks, in the same order, as LocatePackageRecord. It reads only the 4-byte R of
// each skipped record and the 8-byte header of the wanted one. Instead of a pointer, it returns
// the file offset of the compressed stream in *streamOffset.
int LocateRecordThrough(PackageReader read, void* source, uint64_t fileSize, size_t packageOffset,
                        int recordIndex, PackageRecord* record, uint64_t* streamOffset) {
    if (recordIndex < 1)
        return RecordBadIndex;
    if (fileSize <= packageOffset)
        return RecordNoPackage;
    uint64_t position = packageOffset;
    uint8_t fields[RecordHeaderBytes];
    for (int n = 1;; ++n) {
        if (position + RecordSizeFieldBytes > fileSize)
            return RecordHeaderCut;
        // A failed read returns RecordUnreadable before any length verdict, so the caller reports
        // StreamReadFailed and not a damaged package.
        if (!read(source, position, fields, RecordSizeFieldBytes))
            return RecordUnreadable;
        const uint32_t r = ReadU32LE(fields);
        if (position + RecordSizeFieldBytes + r > fileSize)
            return RecordPastEnd;
        if (n < recordIndex) {
            position += RecordSizeFieldBytes + (uint64_t)r;
            continue;
        }
        if (r < RecordHeaderBytes - RecordSizeFieldBytes)
            return RecordTooSmall;
        if (!read(source, position + RecordSizeFieldBytes, fields + RecordSizeFieldBytes,
                  RecordHeaderBytes - RecordSizeFieldBytes))
            return RecordUnreadable;
        record->offset = (size_t)position;
        record->recordSize = r;
        record->uncompressedSize = ReadU32LE(fields + RecordSizeFieldBytes);
        record->stream = NULL;
        record->streamSize = r - (RecordHeaderBytes - RecordSizeFieldBytes);
        *streamOffset = position + RecordHeaderBytes;
        return RecordFound;
    }
}

// NextArchiveEntry's walk, fed the archive a piece at a time: the state
// between two pieces is the part of an entry read so far.
enum WalkState { WalkName, WalkSizeField, WalkContent, WalkOver };

// The state of one archive walk across output windows. name keeps at most PathRoom - 1 bytes and
// is zero-terminated only in BeginEntry. sizeField gathers the four S bytes, which may straddle
// two windows. receiving holds the sink's answer for the current entry.
struct ArchiveWalk {
    const AttachmentSink* sink;
    int state;
    char name[PathRoom];
    size_t nameLength; // every byte of the name, also those not kept
    uint8_t sizeField[ArchiveSizeFieldBytes];
    size_t sizeFieldBytes;
    uint32_t contentLeft;
    int receiving;
};

// Closes the current entry and readies the walk for the next name; the sink hears end only when it
// accepted the entry's begin.
void EndEntry(ArchiveWalk* walk) {
    if (walk->receiving)
        walk->sink->end(walk->sink->context);
    walk->state = WalkName;
    walk->nameLength = 0;
}

// Runs once all four S bytes are in. A name of PathRoom bytes or more was cut short in name, so it
// gets no begin call and its content is skipped with receiving at 0. A zero S ends the entry at
// once, because no content byte would arrive to end it.
void BeginEntry(ArchiveWalk* walk) {
    walk->contentLeft = ReadU32LE(walk->sizeField);
    walk->receiving = 0;
    if (walk->nameLength < PathRoom) {
        walk->name[walk->nameLength] = 0;
        walk->receiving =
            walk->sink->begin(walk->sink->context, walk->name, walk->contentLeft) != 0;
    }
    walk->state = WalkContent;
    if (walk->contentLeft == 0)
        EndEntry(walk);
}

// Consumes count output bytes, each step taking as much as the current state allows. States cycle
// Name, SizeField, Content, then Name again; WalkOver, reached at the zero that ends the archive,
// makes every later byte ignored.
void WalkPiece(ArchiveWalk* walk, const uint8_t* bytes, size_t count) {
    while (count > 0 && walk->state != WalkOver) {
        size_t take;
        if (walk->state == WalkName) {
            // A zero as the first byte of a name marks the end of the archive. A zero after some
            // name bytes, even one at the start of a new window, only ends that name.
            if (walk->nameLength == 0 && bytes[0] == 0) {
                walk->state = WalkOver;
                return;
            }
            const uint8_t* zero = (const uint8_t*)memchr(bytes, 0, count);
            take = zero != NULL ? (size_t)(zero - bytes) : count;
            // Only a name shorter than PathRoom is kept: a longer one is
            // counted, and its entry passed over.
            if (walk->nameLength < PathRoom - 1) {
                // keep is the room left before name's last slot, which BeginEntry fills with the
                // terminator; bytes beyond it are counted in nameLength but dropped.
                size_t keep = PathRoom - 1 - walk->nameLength;
                memcpy(walk->name + walk->nameLength, bytes, take < keep ? take : keep);
            }
            walk->nameLength += take;
            if (zero != NULL) {
                // The terminating zero is consumed with the name, so it is not read again as the
                // end-of-archive marker.
                ++take;
                walk->state = WalkSizeField;
                walk->sizeFieldBytes = 0;
            }
        } else if (walk->state == WalkSizeField) {
            take = ArchiveSizeFieldBytes - walk->sizeFieldBytes;
            if (take > count)
                take = count;
            memcpy(walk->sizeField + walk->sizeFieldBytes, bytes, take);
            walk->sizeFieldBytes += take;
            if (walk->sizeFieldBytes == ArchiveSizeFieldBytes)
                BeginEntry(walk);
        } else {
            // contentLeft is nonzero here, since BeginEntry ends empty entries at once. When
            // receiving is 0, the content is not delivered but is still counted off, so the walk
            // stays aligned with the next entry.
            take = walk->contentLeft < count ? walk->contentLeft : count;
            if (walk->receiving)
                walk->sink->content(walk->sink->context, bytes, take);
            walk->contentLeft -= (uint32_t)take;
            if (walk->contentLeft == 0)
                EndEntry(walk);
        }
        bytes += take;
        count -= take;
    }
}

// BZ2_bzBuffToBuffDecompress's verdicts, reached a buffer at a time: more
// than U bytes is BZ_OUTBUFF_FULL, the compressed bytes ending before the
// stream does is BZ_UNEXPECTED_EOF, whatever the pieces are.
int DecompressInPieces(PackageReader read, void* source, uint64_t streamOffset, uint8_t* buffer,
                       size_t bufferSize, ArchiveWalk* walk, PackageStream* stream) {
    bz_stream bz;
    memset(&bz, 0, sizeof bz);
    stream->bzipStatus = BZ2_bzDecompressInit(&bz, 0, 0);
    if (stream->bzipStatus != BZ_OK)
        return StreamBadData;
    uint8_t* in = buffer;
    // Splits the caller's buffer: the lower half takes compressed bytes and the upper half
    // receives output. A bufferSize of at least 2 gives each half a byte; for example, 65536 gives
    // 32768 each.
    const size_t inRoom = bufferSize / 2;
    uint8_t* out = buffer + inRoom;
    const size_t outRoom = bufferSize - inRoom;
    uint64_t next = streamOffset;
    uint32_t unread = stream->record.streamSize;
    const uint32_t largest = stream->record.uncompressedSize;
    uint32_t produced = 0;
    int status = StreamBadData;
    for (;;) {
        // Refills only once bzip2 has consumed the whole input half, reading at most inRoom bytes
        // of what is left of streamSize.
        if (bz.avail_in == 0 && unread > 0) {
            size_t take = unread < inRoom ? unread : inRoom;
            if (!read(source, next, in, take)) {
                status = StreamReadFailed;
                break;
            }
            next += take;
            unread -= (uint32_t)take;
            bz.next_in = (char*)in;
            bz.avail_in = (unsigned int)take;
        }
        // window never exceeds U - produced, so bzip2 cannot go past U. For example, with U 100,
        // produced 90 and outRoom 4096, window is 10. At U the window becomes 0, and a stream
        // still wanting room is caught below.
        const uint32_t room = largest - produced;
        const size_t window = room < outRoom ? room : outRoom;
        const unsigned int inBefore = bz.avail_in;
        bz.next_out = (char*)out;
        bz.avail_out = (unsigned int)window;
        int result = BZ2_bzDecompress(&bz);
        const size_t made = window - bz.avail_out;
        produced += (uint32_t)made;
        // Output reaches the walk before the end of the stream, and so before bzip2 has verified
        // it; the sink learns whether to keep it from the final status.
        WalkPiece(walk, out, made);
        if (result == BZ_STREAM_END) {
            stream->bzipStatus = BZ_OK;
            stream->archiveSize = produced;
            status = StreamDecoded;
            break;
        }
        if (result != BZ_OK) {
            stream->bzipStatus = result;
            break;
        }
        const int inputLeft = bz.avail_in > 0 || unread > 0;
        // With no room left, the stream is longer than U if compressed bytes are still waiting in
        // bzip2 or none remain to read. If only unread file bytes are left, the loop reads them
        // first and then lands here.
        if (window == 0 && (bz.avail_in > 0 || unread == 0)) {
            // U bytes are out and bzip2 wants room for more.
            stream->bzipStatus = BZ_OUTBUFF_FULL;
            break;
        }
        // The stream is cut off in two cases. One is when all compressed bytes are read and
        // consumed, yet bzip2 left output room unused without ending the stream. The other is when
        // a call with room made no progress, so the next pass would repeat it unchanged.
        if ((!inputLeft && bz.avail_out > 0) ||
            (made == 0 && bz.avail_in == inBefore && window > 0)) {
            stream->bzipStatus = BZ_UNEXPECTED_EOF;
            break;
        }
    }
    // Reached on every exit after a successful init, releasing bzip2's state.
    BZ2_bzDecompressEnd(&bz);
    return status;
}

int DecodeInPieces(PackageReader read, void* source, uint64_t fileSize, size_t packageOffset,
                   int streamIndex, size_t largestArchive, uint8_t* buffer, size_t bufferSize,
                   const AttachmentSink* sink, PackageStream* stream) {
    stream->recordStatus = 0;
    stream->bzipStatus = 0;
    stream->archive = NULL;
    stream->archiveSize = 0;
    uint64_t streamOffset = 0;
    stream->recordStatus = LocateRecordThrough(read, source, fileSize, packageOffset, streamIndex,
                                               &stream->record, &streamOffset);
    if (stream->recordStatus == RecordUnreadable)
        return StreamReadFailed;
    if (stream->recordStatus != RecordFound)
        return StreamBadRecord;
    const PackageRecord* record = &stream->record;
    uint8_t signature[StreamSignatureBytes];
    // A stream shorter than the signature is refused before any read, as HasStreamSignature
    // refuses it in Decode.
    if (record->streamSize < StreamSignatureBytes)
        return StreamNoSignature;
    if (!read(source, streamOffset, signature, StreamSignatureBytes))
        return StreamReadFailed;
    if (!HasStreamSignature(signature, StreamSignatureBytes))
        return StreamNoSignature;
    // The whole decoder's limits, so that both refuse the same streams.
    if ((uint64_t)record->uncompressedSize + 1 > (uint64_t)(size_t)-1 ||
        record->uncompressedSize > largestArchive)
        return StreamTooLarge;
    // A buffer of fewer than 2 bytes would leave one half empty, and it is the only room this
    // decoder takes, so it is reported as StreamNoMemory.
    if (bufferSize < 2)
        return StreamNoMemory;
    ArchiveWalk walk;
    // Zeroing starts the walk with an empty name, no size bytes and receiving at 0.
    memset(&walk, 0, sizeof walk);
    walk.sink = sink;
    walk.state = WalkName;
    return DecompressInPieces(read, source, streamOffset, buffer, bufferSize, &walk, stream);
}

} // namespace

int DecodePackageStreamInPieces(PackageReader read, void* source, uint64_t fileSize,
                                size_t packageOffset, int streamIndex, size_t largestArchive,
                                uint8_t* buffer, size_t bufferSize, const AttachmentSink* sink,
                                PackageStream* stream) {
    // Stores the verdict in stream as well as returning it, so StreamStatusText can explain it
    // later.
    stream->status = DecodeInPieces(read, source, fileSize, packageOffset, streamIndex,
                                    largestArchive, buffer, bufferSize, sink, stream);
    return stream->status;
}

int DecodePackageStream(const uint8_t* file, size_t fileSize, size_t packageOffset, int streamIndex,
                        size_t largestArchive, ZeroedAllocator allocate, PackageStream* stream) {
    stream->status =
        Decode(file, fileSize, packageOffset, streamIndex, largestArchive, allocate, stream);
    return stream->status;
}

const char* StreamStatusText(const PackageStream* stream) {
    // StreamBadData breaks out to the bzip2 verdict below. StreamBadRecord and any unknown status
    // are explained by recordStatus, where RecordBadIndex and any other value read as "no such
    // record".
    switch (stream->status) {
    case StreamDecoded:
        return "decoded";
    case StreamNoSignature:
        return "the stream is not bzip2 with 900 kB blocks (no \"BZh9\")";
    case StreamTooLarge:
        return "the uncompressed size is too large";
    case StreamNoMemory:
        return "out of memory";
    case StreamReadFailed:
        return "the file could not be read";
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
    // Reached only for StreamBadData. This includes BZ_OUTBUFF_FULL and BZ_UNEXPECTED_EOF, which
    // DecompressInPieces sets itself without bzip2 returning them.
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
