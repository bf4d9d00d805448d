/*
 * Fuzzes a package stream decoder and its archive walker with arbitrary bytes. For n of 1 and 2,
 * FuzzPackageBytes decodes the whole input and checks the found record's bounds. It walks any
 * decoded archive to check that every entry stays inside it. It then decodes the same input again
 * in pieces, requiring the same statuses, sizes and whole entries. The piecewise decoder hands
 * entries to a Collected through Begin, Content and End, which require entries to open and close
 * in turn and never to exceed their announced size.
 */
#include "fuzz_targets.h"
#include "fuzz_input.h"

#include "format/package_stream.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The fuzzer's memory stays small; larger sizes take the same code path.
const uint32_t LargestArchive = 1u << 20;

using fuzz::Require;

// Reads entries until NextArchiveEntry stops returning ArchiveEntryRead. Each entry's name must be
// nonempty, zero-terminated and inside the archive, its content must follow the name, and position
// must land just past the content. Returns the number of entries read.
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
        // The result is not checked; the call only puts every name through IsPlainFileName.
        IsPlainFileName(entry.name);
        ++entries;
    }
    // However the walk stopped, the final step must lie between ArchiveContentCut and ArchiveEnd.
    Require(step <= ArchiveEnd && step >= ArchiveContentCut);
    return entries;
}

// Used as the allocator for DecodePackageStream; the archive it returns is released with std::free
// in FuzzPackageBytes.
void* ZeroedBytes(size_t size) {
    return std::calloc(size, 1);
}

using Entries = std::vector<std::pair<std::string, fuzz::Bytes>>;

// The entries a walk hands out whole, with names short enough to be files:
// what the decoder in pieces must hand to its sink.
Entries WholeEntries(const uint8_t* archive, size_t size) {
    Entries entries;
    size_t position = 0;
    ArchiveEntry entry{};
    while (NextArchiveEntry(archive, size, &position, &entry) == ArchiveEntryRead)
        if (entry.nameLength < PathRoom)
            entries.emplace_back(entry.name,
                                 fuzz::Bytes(entry.content, entry.content + entry.size));
    return entries;
}

// Builds up one open entry at a time and appends it to whole on End; open guards against nested or
// stray calls.
struct Collected {
    Entries whole;
    std::string name;
    fuzz::Bytes content;
    uint32_t size = 0;
    bool open = false;
};

// Requires that no entry is open and that the name fits in PathRoom, then starts empty content
// with the announced size.
int Begin(void* context, const char* name, uint32_t size) {
    Collected* c = static_cast<Collected*>(context);
    Require(!c->open && std::strlen(name) < PathRoom);
    c->name = name;
    c->content.clear();
    c->size = size;
    c->open = true;
    return 1;
}

void Content(void* context, const uint8_t* bytes, size_t count) {
    Collected* c = static_cast<Collected*>(context);
    Require(c->open && count > 0 && c->content.size() + count <= c->size);
    c->content.insert(c->content.end(), bytes, bytes + count);
}

void End(void* context) {
    Collected* c = static_cast<Collected*>(context);
    Require(c->open && c->content.size() == c->size);
    c->whole.emplace_back(c->name, c->content);
    c->open = false;
}

struct Memory {
    const uint8_t* data;
    size_t size;
};

int ReadMemory(void* source, uint64_t offset, uint8_t* bytes, size_t count) {
    const Memory* m = static_cast<const Memory*>(source);
    // Checks offset against size first, so that size minus offset cannot wrap.
    Require(offset <= m->size && count <= m->size - offset);
    std::memcpy(bytes, m->data + offset, count);
    return 1;
}

// The same stream decoded in pieces through a small buffer, whose size the
// input chooses, so that pieces end at every kind of place: the same verdict
// and the same whole entries as the whole decoder.
void CompareWithPieces(const uint8_t* data, size_t size, int n, const PackageStream& whole) {
    // A whole decode that ran out of memory gives no verdict to compare against.
    if (whole.status == StreamNoMemory)
        return;
    Memory memory{data, size};
    // The last input byte picks a size from 2 to 98; for example, 200 % 97 = 6 gives 8 bytes, and
    // empty input gives 2.
    fuzz::Bytes buffer(2 + (size > 0 ? data[size - 1] % 97 : 0));
    Collected collected;
    AttachmentSink sink{&collected, Begin, Content, End};
    PackageStream pieces{};
    int status = DecodePackageStreamInPieces(ReadMemory, &memory, size, 0, n, LargestArchive,
                                             buffer.data(), buffer.size(), &sink, &pieces);
    Require(status == whole.status && pieces.recordStatus == whole.recordStatus);
    // The piecewise decoder must leave archive null, since entries reach only the sink.
    Require(pieces.bzipStatus == whole.bzipStatus && pieces.archive == nullptr);
    Require(pieces.archiveSize == whole.archiveSize);
    if (status == StreamDecoded)
        Require(collected.whole == WholeEntries(whole.archive, whole.archiveSize));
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
            // The record must be exactly 4 bytes longer than its stream.
            Require(record.streamSize + 4u == record.recordSize);
        }
        if (status == StreamDecoded) {
            Require(stream.archiveSize <= stream.record.uncompressedSize);
            entries += WalkAndCheck(stream.archive, stream.archiveSize);
        } else {
            // Any status other than StreamDecoded must leave archiveSize at zero.
            Require(stream.archiveSize == 0);
        }
        CompareWithPieces(data, size, n, stream);
        std::free(stream.archive);
    }
    // The raw input is also walked as an archive; its entry count is discarded.
    WalkAndCheck(data, size);
    return entries;
}
