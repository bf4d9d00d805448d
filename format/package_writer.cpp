/*
 * Builds a package file: the applier bytes, then record 1 with the bzip2-compressed archive of the
 * stream-1 files, then record 2 with an archive of one entry holding the patch data.
 * MakeAttachmentArchive vets each name with IsPlainFileName and refuses duplicates that differ
 * only in case. CompressStream compresses a whole buffer in one call. CompressPiecesInBlocks
 * streams several pieces and ends a bzip2 block at given offsets, which MakePatchDataRecord takes
 * from DiffSectionCuts. Every size written to a u32 field passes CheckedU32 first, and every
 * failure throws std::runtime_error.
 */
#include "format/package_writer.h"

#include "format/byte_order.h"
#include "format/diff_body_writer.h"
#include "format/file_names.h"
#include "format/package_format.h"

#include <bzlib.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <stdexcept>

namespace {

// Throws above 4294967295, naming what and its size; for example, an attachment of 5 GiB is
// refused here.
uint32_t CheckedU32(size_t size, const char* what) {
    if (size > std::numeric_limits<uint32_t>::max())
        throw std::runtime_error(std::string(what) + " is " + std::to_string(size) +
                                 " bytes, more than the 4 GiB a package field can hold");
    return static_cast<uint32_t>(size);
}

// Folds byte by byte with std::tolower, so "A.TXT" and "a.txt" give the same key.
std::string FoldCase(const std::string& name) {
    std::string folded = name;
    for (char& c : folded)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
}

const char* BzipErrorText(int status) {
    switch (status) {
    case BZ_MEM_ERROR:
        return "out of memory";
    case BZ_PARAM_ERROR:
        return "bad parameter";
    case BZ_OUTBUFF_FULL:
        return "output larger than expected";
    default:
        return "unexpected error";
    }
}

} // namespace

void AppendArchiveEntry(PackageBytes& archive, std::string_view name, const PackageBytes& content) {
    archive.insert(archive.end(), name.begin(), name.end());
    archive.push_back(0);
    AppendU32LE(archive, CheckedU32(content.size(), "an attachment"));
    archive.insert(archive.end(), content.begin(), content.end());
}

PackageBytes MakeAttachmentArchive(const std::vector<AttachmentFile>& files) {
    PackageBytes archive;
    std::set<std::string> seen;
    for (const AttachmentFile& file : files) {
        // The second test catches an embedded zero, which would cut c_str() short and leave
        // IsPlainFileName judging only the prefix.
        if (!IsPlainFileName(file.name.c_str()) || file.name.find('\0') != std::string::npos)
            throw std::runtime_error("'" + file.name +
                                     "' is not a plain file name that Windows can create "
                                     "(no folder, drive, device name or reserved character)");
        // Keys are case-folded, so "Readme.txt" followed by "README.TXT" throws on the second.
        if (!seen.insert(FoldCase(file.name)).second)
            throw std::runtime_error("'" + file.name +
                                     "' appears twice (Windows file names ignore case)");
        AppendArchiveEntry(archive, file.name, file.content);
    }
    // Called only for its throw: the whole archive must fit the u32 U field of its record.
    CheckedU32(archive.size(), "the attachment archive");
    return archive;
}

PackageBytes CompressStream(const PackageBytes& data, int blockSize100k) {
    unsigned int sourceSize = CheckedU32(data.size(), "the data to compress");
    // bzip2's documented worst case: 1% larger plus 600 bytes.
    size_t room = data.size() + data.size() / 100 + 601;
    // produced enters as room and leaves as the real compressed length, to which stream is cut
    // below.
    unsigned int produced = CheckedU32(room, "the compressed stream");
    PackageBytes stream(room);
    // bzip2 takes non-const pointers but does not write through the source,
    // and refuses a null one even for no bytes (an empty folder's archive).
    static const char noBytes = 0;
    char* source =
        const_cast<char*>(data.empty() ? &noBytes : reinterpret_cast<const char*>(data.data()));
    int status = BZ2_bzBuffToBuffCompress(reinterpret_cast<char*>(stream.data()), &produced, source,
                                          sourceSize, blockSize100k, 0, 0);
    if (status != BZ_OK)
        throw std::runtime_error(std::string("bzip2 compression failed: ") + BzipErrorText(status));
    stream.resize(produced);
    return stream;
}

namespace {

struct Piece {
    const uint8_t* bytes;
    size_t size;
};

// One bzip2 stream of the pieces one after another, a block ended at each of
// blockEnds (ascending offsets into them all). The stream grows as it is
// made: room for the worst case up front would be as large as the data.
PackageBytes CompressPiecesInBlocks(const std::vector<Piece>& pieces,
                                    const std::vector<size_t>& blockEnds) {
    size_t total = 0;
    for (const Piece& piece : pieces)
        total += piece.size;
    CheckedU32(total, "the data to compress");
    bz_stream s = {};
    int status = BZ2_bzCompressInit(&s, 9, 0, 0);
    if (status != BZ_OK)
        throw std::runtime_error(std::string("bzip2 compression failed: ") + BzipErrorText(status));
    // Starts at the smaller of bzip2's worst case and 1 MiB plus an eighth of the data, plus 64
    // bytes per block end; the inner loop doubles it whenever the output fills it.
    PackageBytes stream(std::min<size_t>(total + total / 100 + 601, (size_t(1) << 20) + total / 8) +
                        64 * blockEnds.size());
    size_t piece = 0, pieceAt = 0, at = 0;
    // Each stretch up to a block end is fed whole, a piece at a time, then
    // flushed: bzip2 ends its block there. The last stretch finishes the
    // stream.
    for (size_t k = 0; k <= blockEnds.size() && status != BZ_STREAM_END; ++k) {
        const size_t to = k < blockEnds.size() ? blockEnds[k] : total;
        for (;;) {
            // Skips finished pieces, empty ones included, so n comes from the piece that holds
            // offset at.
            while (piece < pieces.size() && pieceAt == pieces[piece].size) {
                piece++;
                pieceAt = 0;
            }
            const size_t n =
                piece < pieces.size() ? std::min(to - at, pieces[piece].size - pieceAt) : 0;
            // last marks the call that reaches to. An empty stretch (to == at) is last at once, so
            // its flush or finish is still issued with no input.
            const bool last = at + n == to;
            // For example, with pieces of 10 and 90 bytes and blockEnds {10}, stretch 0 feeds 10
            // bytes with BZ_FLUSH and stretch 1 feeds 90 with BZ_FINISH.
            const int action = !last ? BZ_RUN : k < blockEnds.size() ? BZ_FLUSH : BZ_FINISH;
            s.next_in = const_cast<char*>(
                reinterpret_cast<const char*>(n ? pieces[piece].bytes + pieceAt : nullptr));
            s.avail_in = static_cast<unsigned>(n);
            // Repeats the call while a flush or finish is still in progress or BZ_RUN has input
            // left.
            do {
                // total_out_lo32 is the output written so far; next_out is recomputed after each
                // resize because the data may have moved.
                if (s.total_out_lo32 == stream.size())
                    stream.resize(stream.size() * 2);
                s.next_out = reinterpret_cast<char*>(stream.data() + s.total_out_lo32);
                s.avail_out = static_cast<unsigned>(stream.size() - s.total_out_lo32);
                status = BZ2_bzCompress(&s, action);
            } while (status == BZ_FLUSH_OK || status == BZ_FINISH_OK ||
                     (status == BZ_RUN_OK && s.avail_in != 0));
            // Any other status is an error; it leaves both loops and is thrown below.
            if (status != BZ_RUN_OK && status != BZ_STREAM_END)
                break;
            pieceAt += n;
            at += n;
            if (last)
                break;
        }
        if (status != BZ_RUN_OK && status != BZ_STREAM_END)
            break;
    }
    // Read before BZ2_bzCompressEnd releases the state.
    const unsigned produced = s.total_out_lo32;
    BZ2_bzCompressEnd(&s);
    if (status != BZ_STREAM_END)
        throw std::runtime_error(std::string("bzip2 compression failed: ") + BzipErrorText(status));
    stream.resize(produced);
    stream.shrink_to_fit();
    return stream;
}

} // namespace

PackageBytes CompressStreamInBlocks(const PackageBytes& data,
                                    const std::vector<size_t>& blockEnds) {
    // With no block ends, uses the one-call compressor with the block size CompressStream defaults
    // to.
    if (blockEnds.empty())
        return CompressStream(data);
    return CompressPiecesInBlocks({{data.data(), data.size()}}, blockEnds);
}

PackageBytes MakePackageRecord(const PackageBytes& stream, uint32_t uncompressedSize) {
    uint32_t streamSize = CheckedU32(stream.size(), "a compressed stream");
    // R counts U's 4 bytes plus the stream: a 1000-byte stream gives an R of 1004 and a record of
    // 1008 bytes.
    uint32_t r = CheckedU32(static_cast<size_t>(streamSize) + 4, "a package record");
    PackageBytes record;
    record.reserve(RecordHeaderBytes + stream.size());
    AppendU32LE(record, r);
    AppendU32LE(record, uncompressedSize);
    record.insert(record.end(), stream.begin(), stream.end());
    return record;
}

PackageBytes MakeArchiveRecord(const PackageBytes& archive) {
    return MakePackageRecord(CompressStream(archive), CheckedU32(archive.size(), "an archive"));
}

void CheckApplier(const PackageBytes& applier) {
    // The readers look for record 1 at PackageOffset, so the applier must be exactly that long.
    if (applier.size() != static_cast<size_t>(PackageOffset))
        throw std::runtime_error(
            "the applier is " + std::to_string(applier.size()) + " bytes, but it must be exactly " +
            std::to_string(PackageOffset) +
            " bytes, where the applier looks for its package (use the padded bin/applier.exe of "
            "the same build, not one that already carries a package)");
    if (applier[0] != 'M' || applier[1] != 'Z')
        throw std::runtime_error("the applier is not a Windows executable (no MZ header)");
}

PackageBytes AppendRecords(const PackageBytes& applier, const PackageBytes& record1,
                           const PackageBytes& record2) {
    PackageBytes package;
    package.reserve(applier.size() + record1.size() + record2.size());
    package.insert(package.end(), applier.begin(), applier.end());
    package.insert(package.end(), record1.begin(), record1.end());
    package.insert(package.end(), record2.begin(), record2.end());
    return package;
}

PackageBytes MakePatchDataRecord(const PackageBytes& patchData) {
    // The archive of the one file is its name and size before the patch
    // data; they are compressed with it where it lies, so that patch data of
    // gigabytes is not held twice.
    PackageBytes head;
    // Builds the entry head with empty content, then swaps its zero S field for the real patch
    // data size, leaving name, 0 and S with no content behind them.
    AppendArchiveEntry(head, PATCH_DATA_FILE_NAME, {});
    head.resize(head.size() - 4);
    AppendU32LE(head, CheckedU32(patchData.size(), "an attachment"));
    std::vector<size_t> cuts = DiffSectionCuts(patchData);
    // Section cuts are offsets into the patch data; adding the head length makes them offsets into
    // the head followed by the patch data, the stream that CompressPiecesInBlocks sees.
    for (size_t& cut : cuts)
        cut += head.size();
    // U is the head plus the patch data, the size the archive decompresses to.
    return MakePackageRecord(
        CompressPiecesInBlocks({{head.data(), head.size()}, {patchData.data(), patchData.size()}},
                               cuts),
        CheckedU32(head.size() + patchData.size(), "an archive"));
}

PackageBytes MakePackage(const PackageBytes& applier,
                         const std::vector<AttachmentFile>& stream1Files,
                         const PackageBytes& patchData) {
    // The applier is checked before any compression work is done.
    CheckApplier(applier);
    return AppendRecords(applier, MakeArchiveRecord(MakeAttachmentArchive(stream1Files)),
                         MakePatchDataRecord(patchData));
}
