// One package stream from the package file's bytes to its attachment archive:
// the record located, its signature checked, and the bzip2 stream
// decompressed in pieces through buffers of a fixed size, the archive walked
// as its bytes come out (DecodePackageStreamInPieces: the applier, whose
// memory must not grow with a package of gigabytes, and the builder's
// inspect and verify). DecodePackageStream decodes the same stream whole
// into a zero-filled buffer of U + 1 bytes with bzip2's one-call decoder:
// the reference that the fuzz target and the tests hold the piecewise
// decoder to, verdict for verdict and entry for entry.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "format/package_format.h"
#include "format/path_rules.h"

// Why a stream could not be decoded.
enum StreamStatus {
    StreamDecoded = 1,
    StreamBadRecord = 0,    // the record is not there whole: recordStatus says why
    StreamNoSignature = -1, // the stream does not begin with "BZh9"
    StreamTooLarge = -2,    // U + 1 bytes cannot be had (or exceed the caller's limit)
    StreamNoMemory = -3,    // the allocator gave nothing
    StreamBadData = -4,     // bzip2 refused the stream: bzipStatus says why
    StreamReadFailed = -5   // the file could not be read (decoding in pieces alone)
};

// Returns size zero-filled bytes, or null. The caller frees what it gave.
typedef void* (*ZeroedAllocator)(size_t size);

struct PackageStream {
    int status; // the StreamStatus returned
    PackageRecord record;
    int recordStatus;   // LocatePackageRecord's RecordStatus
    int bzipStatus;     // BZ2_bzBuffToBuffDecompress's result, 0 before
    uint8_t* archive;   // the buffer from the allocator, null when none was taken
    size_t archiveSize; // the bytes the stream produced: the archive to walk
};

// Decodes stream streamIndex (1 or 2) of the package at packageOffset in
// file[0, fileSize). largestArchive caps U (a fuzzer keeps its memory small;
// pass (size_t)-1 for no cap). Returns a StreamStatus and fills *stream; on
// any result stream->archive is either null or a buffer the caller must free,
// and only on StreamDecoded does it hold an archive.
int DecodePackageStream(const uint8_t* file, size_t fileSize, size_t packageOffset, int streamIndex,
                        size_t largestArchive, ZeroedAllocator allocate, PackageStream* stream);

// A short English reason for a status, for tools and tests.
const char* StreamStatusText(const PackageStream* stream);

// Reads count bytes at offset of the package file into bytes; 1 when every
// one of them was read, else 0.
typedef int (*PackageReader)(void* source, uint64_t offset, uint8_t* bytes, size_t count);

// Where the archive's entries go while the stream is decoded in pieces. The
// content comes out before the stream's checksums have been checked: the
// receiver keeps it aside until the decoder says StreamDecoded.
struct AttachmentSink {
    void* context;
    // An entry begins. name is zero-terminated and shorter than PathRoom: an
    // entry with a longer name (no file can have it) is passed over without
    // a call. Returns 1 to receive the content, 0 to pass it over.
    int (*begin)(void* context, const char* name, uint32_t size);
    // The next count bytes (count > 0) of the entry's content.
    void (*content)(void* context, const uint8_t* bytes, size_t count);
    // The entry is whole. An entry the data ends inside (cut off, as
    // NextArchiveEntry says) gets no call: it is no file, and the walk ends.
    void (*end)(void* context);
};

// Decodes stream streamIndex (1 or 2) of the package at packageOffset in a
// file of fileSize bytes read through read(source, ...), with the decisions
// of DecodePackageStream, and walks the archive as it comes out, handing the
// entries to *sink. buffer (bufferSize bytes, at least 2) is the only room
// taken besides bzip2's own state: half for compressed bytes, half for
// archive bytes. Returns a StreamStatus and fills *stream; stream->archive
// and stream->record.stream stay null, stream->archiveSize is the number of
// bytes the stream produced.
int DecodePackageStreamInPieces(PackageReader read, void* source, uint64_t fileSize,
                                size_t packageOffset, int streamIndex, size_t largestArchive,
                                uint8_t* buffer, size_t bufferSize, const AttachmentSink* sink,
                                PackageStream* stream);
