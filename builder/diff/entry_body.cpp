#include "diff/entry_body.h"

#include "diff/diff_encoder.h"
#include "format/byte_order.h"
#include "format/base_diff_body.h"
#include "format/crc32.h"
#include "format/diff_body.h"
#include "format/diff_body_writer.h"
#include "format/package_writer.h"

#include <bzlib.h>

#include <algorithm>
#include <stdexcept>

namespace {

// The entry's header alone, for a body of another kind.
PatchEntry HeaderOf(const PatchEntry& entry) {
    PatchEntry header;
    header.oldCrc = entry.oldCrc;
    header.newCrc = entry.newCrc;
    header.creationTime = entry.creationTime;
    header.lastWriteTime = entry.lastWriteTime;
    header.relativePath = entry.relativePath;
    return header;
}

// The bytes of an entry as AppendPatchEntry writes them, handed to emit in
// pieces: the ops' inserted bytes and a body are passed where they lie, so
// weighing a body needs no second copy of it.
template <typename Emit> void ForEachPiece(const PatchEntry& entry, Emit emit) {
    if (entry.attached) {
        std::vector<uint8_t> bytes;
        AppendPatchEntry(bytes, entry);
        emit(bytes.data(), bytes.size());
        return;
    }
    std::vector<uint8_t> header;
    AppendPatchEntry(header, HeaderOf(entry)); // the header and the end op
    emit(header.data(), header.size() - 1);
    if (!entry.body.empty()) {
        emit(entry.body.data(), entry.body.size());
        return;
    }
    for (const PatchOp& op : entry.ops) {
        std::vector<uint8_t> fields(1, op.kind);
        if (op.kind == PatchOp::Copy) {
            AppendU32LE(fields, op.length);
            AppendU32LE(fields, op.offset);
            emit(fields.data(), fields.size());
        } else {
            AppendU32LE(fields, uint32_t(op.bytes.size()));
            emit(fields.data(), fields.size());
            emit(op.bytes.data(), op.bytes.size());
        }
    }
    emit(&header.back(), 1);
}

// The size of the bzip2 stream of some bytes, counted as it is made: the
// stream itself is thrown away. bzip2 holds about 8 bytes a block byte; a
// block no larger than the bytes codes them exactly as 900k blocks do (its
// header names another size in the same four bytes), so a small entry is
// weighed without the 7.6 MB of the largest blocks.
class CompressedCounter {
  public:
    explicit CompressedCounter(uint64_t totalBytes, uint64_t largestLevel = 9) {
        const uint64_t blockBytes = 100000, reserved = 19; // bzip2 keeps 19 bytes of a block
        const int level =
            int(std::min<uint64_t>(largestLevel, (totalBytes + reserved) / blockBytes + 1));
        if (BZ2_bzCompressInit(&stream_, level, 0, 0) != BZ_OK)
            throw std::runtime_error("bzip2 compression failed: out of memory");
    }
    ~CompressedCounter() { BZ2_bzCompressEnd(&stream_); }
    CompressedCounter(const CompressedCounter&) = delete;
    CompressedCounter& operator=(const CompressedCounter&) = delete;

    void Add(const uint8_t* bytes, size_t count) {
        if (count > 0) // bzip2 refuses a run that gives it nothing
            Run(bytes, count, BZ_RUN, BZ_RUN_OK);
    }
    // Ends the block here, as CompressStreamInBlocks does at a cut.
    void EndBlock() { Run(nullptr, 0, BZ_FLUSH, BZ_RUN_OK); }
    size_t Finish() {
        Run(nullptr, 0, BZ_FINISH, BZ_STREAM_END);
        return size_t(uint64_t(stream_.total_out_hi32) << 32 | stream_.total_out_lo32);
    }

  private:
    void Run(const uint8_t* bytes, size_t count, int action, int done) {
        // bzip2 takes non-const pointers but does not write through the source.
        stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
        stream_.avail_in = unsigned(count);
        int status;
        do {
            stream_.next_out = sink_;
            stream_.avail_out = sizeof sink_;
            status = BZ2_bzCompress(&stream_, action);
        } while ((status == done && stream_.avail_in != 0) || status == BZ_FLUSH_OK ||
                 status == BZ_FINISH_OK);
        if (status != done || stream_.avail_in != 0)
            throw std::runtime_error("bzip2 compression failed");
    }

    bz_stream stream_ = {};
    char sink_[16384] = {}; // bzip2 writes the stream here; nothing reads it
};

// Where DiffSectionCuts cuts the blocks of a body, as offsets into it: around
// the sections of the difference body it is or holds after its base path.
std::vector<size_t> BodyCuts(const std::vector<uint8_t>& body) {
    std::vector<size_t> cuts;
    size_t at = 0;
    if (body[0] == BodyBaseDiff)
        at = size_t(std::find(body.begin() + 1, body.end(), uint8_t(0)) - body.begin()) + 1;
    PatchCursor cursor = {body.data() + std::min(at, body.size()), body.data() + body.size()};
    DiffBodyShape shape;
    if (at >= body.size() || !IsDiffBodyKind(PeekBodyKind(&cursor)) ||
        ReadDiffBodyShape(&cursor, UINT64_MAX, &shape) != PatchOk || shape.end < SectionCutBytes)
        return cuts;
    for (uint64_t cut : {uint64_t(0), shape.differences, shape.literals, shape.end})
        if (at + cut < body.size() && (cuts.empty() || at + cut > cuts.back()))
            cuts.push_back(size_t(at + cut));
    return cuts;
}

// The entry as patch data of its own, compressed as the package compresses
// stream 2. A body is fed where it lies, in pieces that bzip2's counters
// take, its blocks ended where the package ends them.
size_t CompressedSize(const PatchEntry& entry) {
    const uint8_t count[4] = {1, 0, 0, 0};
    CompressedCounter counter(sizeof count + PatchEntrySize(entry));
    counter.Add(count, sizeof count);
    if (entry.body.empty()) {
        ForEachPiece(entry, [&](const uint8_t* bytes, size_t n) { counter.Add(bytes, n); });
        return counter.Finish();
    }
    const std::vector<size_t> cuts = BodyCuts(entry.body);
    size_t cut = 0;
    bool header = true;
    ForEachPiece(entry, [&](const uint8_t* bytes, size_t n) {
        if (header) { // the entry's header and path, before the body
            counter.Add(bytes, n);
            header = false;
            return;
        }
        for (size_t from = 0; from < n;) {
            const size_t end = cut < cuts.size() ? cuts[cut] : n;
            const size_t to = std::min({end, n, from + (size_t(1) << 30)});
            counter.Add(bytes + from, to - from);
            if (to == end && cut < cuts.size()) {
                counter.EndBlock();
                cut++;
            }
            from = to;
        }
    });
    return counter.Finish();
}

bool IsWholeInsert(const std::vector<PatchOp>& ops) {
    return ops.size() == 1 && ops[0].kind == PatchOp::Insert;
}

// One insert of the whole file is weighed only where the ops insert at least
// half of it: where they copy more, the file's own bytes compress to more
// than the ops, and compressing the whole file would cost the build time of
// a large file for nothing.
bool MayInsertWhole(const std::vector<PatchOp>& ops, size_t newSize) {
    uint64_t inserted = 0;
    for (const PatchOp& op : ops)
        inserted += op.bytes.size();
    return newSize > 0 && !IsWholeInsert(ops) && inserted * 2 >= newSize;
}

// A large difference body waits packed while the ops are made and weighed:
// the matcher's index then shares the memory with a fifth of it. bzip2 at
// its smallest blocks packs it quickly with little memory.
struct PackedBytes {
    std::vector<uint8_t> stream; // empty: the bytes were left where they were
    size_t size = 0;
};

const size_t PackFrom = size_t(1) << 20;

PackedBytes Pack(std::vector<uint8_t>& bytes) {
    PackedBytes packed;
    if (bytes.size() < PackFrom)
        return packed;
    packed.stream = CompressStream(bytes, 1);
    packed.stream.shrink_to_fit(); // it was made in room for the worst case
    packed.size = bytes.size();
    std::vector<uint8_t>().swap(bytes);
    return packed;
}

std::vector<uint8_t> Unpack(const PackedBytes& packed, std::vector<uint8_t> unpacked) {
    if (packed.stream.empty())
        return unpacked;
    std::vector<uint8_t> bytes(packed.size);
    unsigned int made = unsigned(bytes.size());
    // bzip2 takes non-const pointers but does not write through the source.
    const int status = BZ2_bzBuffToBuffDecompress(
        reinterpret_cast<char*>(bytes.data()), &made,
        const_cast<char*>(reinterpret_cast<const char*>(packed.stream.data())),
        unsigned(packed.stream.size()), 0, 0);
    if (status != BZ_OK || made != bytes.size())
        throw std::runtime_error("a packed difference body does not unpack");
    return bytes;
}

// What the sections of a difference body cost compressed, each in blocks
// of its own as the patch data codes a large body: enough to tell which of
// two parses is cheaper without writing the body. Blocks of 300 kB keep the
// counter's 2.4 MB beside the index below the peak of the build, and still
// pick as 900 kB blocks do, where 100 kB blocks did not.
size_t SectionsCost(const DiffBodyParts& parts) {
    std::vector<uint8_t> controls;
    for (const DiffStep& step : parts.steps) {
        AppendU32LE(controls, uint32_t(step.seek));
        AppendU32LE(controls, step.copyLength);
        AppendU32LE(controls, step.literalLength);
    }
    CompressedCounter counter(controls.size() + parts.differences.size() + parts.literals.size(),
                              3);
    counter.Add(controls.data(), controls.size());
    counter.EndBlock();
    counter.Add(parts.differences.data(), parts.differences.size());
    counter.EndBlock();
    counter.Add(parts.literals.data(), parts.literals.size());
    return counter.Finish();
}

// Whether the literals of a difference body cost less with their calls
// turned (format/call_targets.h): the literal section, in blocks of its own
// in the patch data, is weighed alone both ways, since the rest of the body
// is the same. A file of no code (no turned call) is not weighed, and the
// turned calls must save more than one part in 256: below that, which way
// is smaller is bzip2's noise over random bytes that look like calls.
bool CallsPay(const DiffBodyParts& parts) {
    const std::vector<uint8_t> turned = TurnLiteralCalls(parts.steps, parts.literals);
    if (turned == parts.literals)
        return false;
    const auto cost = [](const std::vector<uint8_t>& literals) {
        CompressedCounter counter(literals.size());
        counter.Add(literals.data(), literals.size());
        return counter.Finish();
    };
    return cost(turned) * 256 < cost(parts.literals) * 255;
}

// The difference body of parts, its calls turned where that pays.
std::vector<uint8_t> DiffBodyOf(const DiffBodyParts& parts) {
    return WriteDiffBody(parts.steps, parts.differences, parts.literals, CallsPay(parts));
}

// The parts of the difference body of newBytes against oldBytes, at the
// margin its sample chose. The index goes before the body is written: the
// two are the largest things held while a file is diffed.
DiffBodyParts ChosenParts(const std::vector<uint8_t>& oldBytes,
                          const std::vector<uint8_t>& newBytes) {
    const SuffixIndex index(oldBytes.data(), oldBytes.size());
    const int64_t margin = ChooseFreshMatchMargin(oldBytes.data(), oldBytes.size(), newBytes.data(),
                                                  newBytes.size(), index, SectionsCost);
    return MatchDiffBody(oldBytes.data(), oldBytes.size(), newBytes.data(), newBytes.size(), index,
                         margin);
}

// The patch data is unpacked whole on the user's disk before the run, and a
// difference body holds a byte for every byte it copies: many times the
// ops' size it must buy a clear saving.
bool DifferencePays(size_t differenceCost, uint64_t differenceBytes, size_t otherCost,
                    uint64_t otherBytes) {
    const bool clearlySmaller = differenceCost / 9 < otherCost / 10;
    return differenceCost < otherCost && (clearlySmaller || differenceBytes <= 4 * otherBytes);
}

} // namespace

size_t DiffPartsCost(const DiffBodyParts& parts) {
    return SectionsCost(parts);
}

void ChooseWindowedBody(PatchEntry& entry, std::vector<uint8_t> diffBody) {
    if (diffBody.empty())
        return;
    PatchEntry difference = HeaderOf(entry);
    difference.body = std::move(diffBody);
    if (DifferencePays(CompressedSize(difference), difference.body.size(), CompressedSize(entry),
                       PatchEntrySize(entry))) {
        std::vector<PatchOp>().swap(entry.ops);
        entry.body = std::move(difference.body);
    }
}

void ChooseEntryBody(PatchEntry& entry, const std::vector<uint8_t>& oldBytes,
                     const std::vector<uint8_t>& newBytes, const MatchSettings& match,
                     const OpsMaker& opsOf) {
    PatchEntry difference = HeaderOf(entry);
    if (oldBytes.size() >= 2 && !newBytes.empty()) {
        try {
            difference.body = DiffBodyOf(ChosenParts(oldBytes, newBytes));
        } catch (const std::length_error&) {
            difference.body.clear(); // a seek past 2 GiB: the ops carry this file
        }
    }
    const size_t differenceCost = difference.body.empty() ? SIZE_MAX : CompressedSize(difference);
    const uint64_t differenceBytes = difference.body.size();
    const PackedBytes packedDifference = Pack(difference.body);

    MatchSettings greedy = match;
    greedy.mode = MatchMode::Greedy;
    PatchEntry ops = HeaderOf(entry);
    ops.ops = opsOf(greedy);
    size_t opsCost = CompressedSize(ops);
    const bool clearWin = differenceCost / 9 < opsCost / 10;
    if (!clearWin && match.mode != MatchMode::Greedy) {
        ops.ops = opsOf(match);
        opsCost = CompressedSize(ops);
    }

    size_t best = opsCost;
    if (!clearWin && MayInsertWhole(ops.ops, newBytes.size())) {
        PatchEntry whole = HeaderOf(entry);
        whole.ops.push_back(PatchOp::InsertOf(newBytes));
        const size_t cost = CompressedSize(whole);
        if (cost < best) {
            best = cost;
            ops.ops = std::move(whole.ops);
        }
    }
    if (DifferencePays(differenceCost, differenceBytes, best, PatchEntrySize(ops))) {
        entry.ops.clear();
        entry.body = Unpack(packedDifference, std::move(difference.body));
    } else {
        entry.body.clear();
        entry.ops = std::move(ops.ops);
    }
}

bool TakeBaseBody(PatchEntry& attached, const std::string& basePath,
                  const std::vector<uint8_t>& baseBytes, const std::vector<uint8_t>& newBytes) {
    if (baseBytes.size() < 2 || newBytes.empty())
        return false;
    PatchEntry based = HeaderOf(attached);
    try {
        based.body = WriteBaseDiffBody(basePath, DiffBodyOf(ChosenParts(baseBytes, newBytes)));
    } catch (const std::length_error&) {
        return false; // a seek past 2 GiB: the file stays attached
    }
    // Weighed alone, each entry is its own bzip2 stream. In the patch data an
    // attached file stands among the files of its kind and compresses far
    // better beside them; a body rebuilt from a base gains little from its
    // neighbours. Measured on trees of hundreds of files: the base body pays
    // where it is at most seven eighths of the attached one alone.
    if (CompressedSize(based) * 8 >= CompressedSize(attached) * 7)
        return false;
    based.oldCrc = CrcOfBytes(baseBytes.data(), baseBytes.size());
    attached = std::move(based);
    return true;
}
