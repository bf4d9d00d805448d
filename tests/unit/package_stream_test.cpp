// The package stream decoded in pieces, through buffers of every size, against
// the whole decoder on the builder's packages and their faults, and on what
// only the pieces can meet: a file that cannot be read, and names too long
// to be files.
#include <gtest/gtest.h>
#include "format/package_stream.h"
#include "package_faults.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace package_faults;

namespace {

using Entries = std::vector<std::pair<std::string, PackageBytes>>;

// What the sink received: the entries handed over whole, and every name
// that began.
struct Received {
    Entries whole;
    std::vector<std::string> begun;
    // content gathers the bytes of the entry in progress: Begin clears it, and End pairs it with
    // the last begun name.
    PackageBytes content;
};

// Accepts every entry by returning 1. The announced size goes unused; the test compares the bytes
// that actually arrive.
int Begin(void* context, const char* name, uint32_t) {
    Received* r = static_cast<Received*>(context);
    r->begun.push_back(name);
    r->content.clear();
    return 1;
}
void Content(void* context, const uint8_t* bytes, size_t count) {
    Received* r = static_cast<Received*>(context);
    r->content.insert(r->content.end(), bytes, bytes + count);
}
void End(void* context) {
    Received* r = static_cast<Received*>(context);
    // Begin has already run for this entry, so begun.back() is its name.
    r->whole.emplace_back(r->begun.back(), r->content);
}

// The package in memory; failAt, when not -1, is the read that fails (0 the
// first).
struct Source {
    const PackageBytes* bytes;
    int reads = 0;
    int failAt = -1;
};

// reads counts every call, the failing one too. It is compared before it grows, so a failAt of 0
// fails the first read, and a failed read returns 0 without filling the buffer. A read beyond the
// package is recorded as a test failure.
int Read(void* source, uint64_t offset, uint8_t* bytes, size_t count) {
    Source* s = static_cast<Source*>(source);
    if (s->reads++ == s->failAt)
        return 0;
    if (offset > s->bytes->size() || count > s->bytes->size() - offset)
        ADD_FAILURE() << "a read past the end of the file: " << offset << " + " << count;
    std::memcpy(bytes, s->bytes->data() + offset, count);
    return 1;
}

struct Decoded {
    PackageStream stream{};
    Received received;
    int reads = 0;
};

// Decodes one stream through a buffer of bufferSize bytes, handing entries to the sink as they
// come. It keeps the final status and the number of reads made.
Decoded InPieces(const PackageBytes& package, int index, size_t bufferSize, int failAt = -1) {
    Decoded d;
    Source source{&package};
    source.failAt = failAt;
    std::vector<uint8_t> buffer(bufferSize);
    AttachmentSink sink{&d.received, Begin, Content, End};
    DecodePackageStreamInPieces(Read, &source, package.size(), PackageOffset, index, (size_t)-1,
                                buffer.data(), buffer.size(), &sink, &d.stream);
    d.reads = source.reads;
    return d;
}

// The whole decoder's allocator gives zeroed memory, which Whole later releases with std::free.
void* Zeroed(size_t size) {
    return std::calloc(size, 1);
}

// The whole decoder's verdict and the entries of its archive walk.
std::pair<PackageStream, Entries> Whole(const PackageBytes& package, int index) {
    PackageStream stream{};
    Entries entries;
    if (DecodePackageStream(package.data(), package.size(), PackageOffset, index, (size_t)-1,
                            Zeroed, &stream) == StreamDecoded) {
        size_t position = 0;
        ArchiveEntry entry{};
        // The entries are copied out before the archive is freed, so they own their bytes.
        while (NextArchiveEntry(stream.archive, stream.archiveSize, &position, &entry) ==
               ArchiveEntryRead)
            entries.emplace_back(entry.name,
                                 PackageBytes(entry.content, entry.content + entry.size));
    }
    std::free(stream.archive);
    return {stream, entries};
}

TEST(DecodeInPieces, GivesTheWholeDecodersVerdictAndEntriesWhateverTheBuffer) {
    const PackageContents contents = SampleContents();
    std::vector<std::pair<std::string, PackageBytes>> packages = {{"good", GoodPackage(contents)}};
    // Every fault in either record, both streams and buffers from 2 bytes to 1 MiB: 17 packages,
    // 136 runs. The piecewise decoder must reach the same three statuses and archive size as the
    // whole decoder. On success it must deliver the same entries as a walk over the whole archive.
    for (Fault fault :
         {Fault::ChangedBlockByte, Fault::LargerU, Fault::SmallerU, Fault::CutRecord,
          Fault::BlockSize1, Fault::RecordPastEnd, Fault::NoPackage, Fault::TrailingBytes})
        for (int record : {1, 2})
            packages.emplace_back(std::string(FaultName(fault)) + " in record " +
                                      std::to_string(record),
                                  DamagedPackage(contents, fault, record));
    for (const auto& [what, package] : packages)
        for (int index : {1, 2})
            for (size_t bufferSize : {2u, 7u, 4096u, 1u << 20}) {
                auto [whole, entries] = Whole(package, index);
                Decoded pieces = InPieces(package, index, bufferSize);
                SCOPED_TRACE(what + ", stream " + std::to_string(index) + ", buffer " +
                             std::to_string(bufferSize));
                EXPECT_EQ(pieces.stream.status, whole.status);
                EXPECT_EQ(pieces.stream.recordStatus, whole.recordStatus);
                EXPECT_EQ(pieces.stream.bzipStatus, whole.bzipStatus);
                EXPECT_EQ(pieces.stream.archiveSize, whole.archiveSize);
                if (whole.status == StreamDecoded) {
                    EXPECT_EQ(pieces.received.whole, entries);
                }
            }
}

TEST(DecodeInPieces, AFailedReadIsReportedWherever) {
    const PackageBytes package = GoodPackage(SampleContents());
    // Stream 2 with a small buffer: R of record 1, R and U of record 2, the
    // signature, then the compressed bytes in many reads.
    const Decoded good = InPieces(package, 2, 64);
    EXPECT_EQ(good.stream.status, StreamDecoded);
    // More than 10 reads means the loop below fails each read in turn, from the first R to the
    // last compressed piece.
    EXPECT_GT(good.reads, 10);
    for (int failAt = 0; failAt < good.reads; ++failAt) {
        Decoded d = InPieces(package, 2, 64, failAt);
        EXPECT_EQ(d.stream.status, StreamReadFailed) << "read " << failAt;
        // Whichever read fails, the status and its text are the same.
        EXPECT_STREQ(StreamStatusText(&d.stream), "the file could not be read");
    }
}

TEST(DecodeInPieces, NamesTooLongForAFileArePassedOverAndTheWalkGoesOn) {
    PackageBytes archive;
    // Names of PathRoom - 1 characters are kept. Names of PathRoom or more are skipped together
    // with their content, 5000 bytes for the b entry. The entry after them must still arrive.
    AppendArchiveEntry(archive, std::string(PathRoom - 1, 'a'), PackageBytes{'1'});
    AppendArchiveEntry(archive, std::string(PathRoom, 'b'), PackageBytes(5000, '2'));
    AppendArchiveEntry(archive, std::string(100000, 'c'), PackageBytes{'3'});
    AppendArchiveEntry(archive, "Last.txt", PackageBytes{'4'});
    // The same archive fills both records; only stream 1 is decoded.
    const PackageBytes package = PackageOfArchives(archive, archive);
    for (size_t bufferSize : {2u, 300u, 1u << 16}) {
        Decoded d = InPieces(package, 1, bufferSize);
        EXPECT_EQ(d.stream.status, StreamDecoded);
        // Skipped names never reach Begin, so begun holds only the two kept names.
        EXPECT_EQ(d.received.begun,
                  (std::vector<std::string>{std::string(PathRoom - 1, 'a'), "Last.txt"}));
        EXPECT_EQ(d.received.whole, (Entries{{std::string(PathRoom - 1, 'a'), PackageBytes{'1'}},
                                             {"Last.txt", PackageBytes{'4'}}}));
    }
}

} // namespace
