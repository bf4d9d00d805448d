// A package exe read back: each stream decoded in pieces with the applier's
// own decoder (format/package_stream.h), each entry collected as it comes
// out. What inspect and verify look at, and how tests look into a package.
#pragma once
#include "format/package_format.h"
#include "format/package_writer.h"

#include <string>
#include <vector>

struct PackageStreamContents {
    int index = 0;                 // 1 or 2
    size_t offset = 0;             // file offset of the record's R field
    uint32_t recordSize = 0;       // R
    uint32_t uncompressedSize = 0; // U
    uint32_t streamSize = 0;       // the compressed bytes, R - 4
    std::vector<AttachmentFile> files;
};

// Stream 1 or 2 of package, whose records begin at packageOffset. Throws
// std::runtime_error naming the check that failed, as the applier would
// refuse the stream (the applier then shows its data integrity message).
PackageStreamContents ReadPackageStream(const PackageBytes& package, int stream,
                                        size_t packageOffset = PackageOffset);

// Both streams, and Patch.dat's bytes moved out of stream 2's files.
struct PackageContentsRead {
    PackageStreamContents streams[2];
    size_t packageEnd = 0; // the first byte after record 2; a signature may follow
    PackageBytes patchData;
};
PackageContentsRead ReadPackage(const PackageBytes& package);
