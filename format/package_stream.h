// One package stream from the package file's bytes to its attachment archive:
// the record located, its signature checked, and the bzip2 stream
// decompressed whole into a zero-filled buffer of U + 1 bytes, as the applier
// has always done. The applier's extractor, the fuzz target and the
// builder's inspect and verify all decode through here, then walk the
// archive with NextArchiveEntry.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "format/package_format.h"

// Why a stream could not be decoded.
enum StreamStatus {
    StreamDecoded = 1,
    StreamBadRecord = 0,    // the record is not there whole: recordStatus says why
    StreamNoSignature = -1, // the stream does not begin with "BZh9"
    StreamTooLarge = -2,    // U + 1 bytes cannot be had (or exceed the caller's limit)
    StreamNoMemory = -3,    // the allocator gave nothing
    StreamBadData = -4      // bzip2 refused the stream: bzipStatus says why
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
