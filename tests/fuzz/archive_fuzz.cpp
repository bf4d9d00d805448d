#include "fuzz_targets.h"
#include "fuzz_input.h"

#include "format/package_stream.h"

#include <cstdlib>

namespace {

// The fuzzer's memory stays small; larger sizes take the same code path.
const uint32_t LargestArchive = 1u << 20;

using fuzz::Require;

int WalkAndCheck(const uint8_t* archive, size_t size) {
    size_t position = 0;
    ArchiveEntry entry{};
    int entries = 0;
    int step;
    while ((step = NextArchiveEntry(archive, size, &position, &entry)) == ArchiveEntryRead) {
        const uint8_t* name = reinterpret_cast<const uint8_t*>(entry.name);
        Require(name >= archive && name + entry.nameLength < archive + size);
        Require(name[entry.nameLength] == 0 && entry.nameLength > 0);
        Require(entry.content >= name + entry.nameLength + 1);
        Require(entry.size <= static_cast<size_t>(archive + size - entry.content));
        Require(position == static_cast<size_t>(entry.content + entry.size - archive));
        IsPlainFileName(entry.name);
        ++entries;
    }
    Require(step <= ArchiveEnd && step >= ArchiveContentCut);
    return entries;
}

void* ZeroedBytes(size_t size) {
    return std::calloc(size, 1);
}

} // namespace

int FuzzPackageBytes(const uint8_t* data, size_t size) {
    int entries = 0;
    for (int n = 1; n <= 2; ++n) {
        PackageStream stream{};
        int status = DecodePackageStream(data, size, 0, n, LargestArchive, ZeroedBytes, &stream);
        if (stream.recordStatus == RecordFound) {
            const PackageRecord& record = stream.record;
            Require(record.stream >= data && record.streamSize <= size &&
                    record.stream + record.streamSize <= data + size);
            Require(record.streamSize + 4u == record.recordSize);
        }
        if (status == StreamDecoded) {
            Require(stream.archiveSize <= stream.record.uncompressedSize);
            entries += WalkAndCheck(stream.archive, stream.archiveSize);
        } else {
            Require(stream.archiveSize == 0);
        }
        std::free(stream.archive);
    }
    WalkAndCheck(data, size);
    return entries;
}
