#include "diff/entry_body.h"

#include "diff/diff_encoder.h"
#include "format/byte_order.h"
#include "format/diff_body_writer.h"
#include "format/package_writer.h"

#include <stdexcept>

namespace {

// The entry as patch data of its own, compressed as the package compresses
// stream 2.
size_t CompressedSize(const PatchEntry& entry) {
    std::vector<uint8_t> bytes(4, 0);
    AppendPatchEntry(bytes, entry);
    WriteU32LE(bytes.data(), 1);
    return CompressStreamInBlocks(bytes, DiffSectionCuts(bytes)).size();
}

uint64_t SerializedSize(const PatchEntry& entry) {
    std::vector<uint8_t> bytes;
    AppendPatchEntry(bytes, entry);
    return bytes.size();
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

} // namespace

void ChooseEntryBody(PatchEntry& entry, const std::vector<uint8_t>& oldBytes,
                     const std::vector<uint8_t>& newBytes, const MatchSettings& match,
                     const OpsMaker& opsOf) {
    PatchEntry difference = HeaderOf(entry);
    if (oldBytes.size() >= 2 && !newBytes.empty()) {
        try {
            DiffBodyParts parts;
            {
                // The index goes before the body is written: the two are the
                // largest things held while a file is diffed.
                const SuffixIndex index(oldBytes.data(), oldBytes.size());
                parts = MatchDiffBody(oldBytes.data(), oldBytes.size(), newBytes.data(),
                                      newBytes.size(), index);
            }
            difference.body = WriteDiffBody(parts.steps, parts.differences, parts.literals);
        } catch (const std::length_error&) {
            difference.body.clear(); // a seek past 2 GiB: the ops carry this file
        }
    }
    const size_t differenceCost = difference.body.empty() ? SIZE_MAX : CompressedSize(difference);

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
    // The patch data is unpacked whole on the user's disk before the run, and
    // a difference body holds a byte for every byte it copies: many times the
    // ops' size it must buy a clear saving.
    const uint64_t differenceBytes = difference.body.size(), opsBytes = SerializedSize(ops);
    const bool clearlySmaller = differenceCost / 9 < best / 10;
    if (differenceCost < best && (clearlySmaller || differenceBytes <= 4 * opsBytes)) {
        entry.ops.clear();
        entry.body = std::move(difference.body);
    } else {
        entry.body.clear();
        entry.ops = std::move(ops.ops);
    }
}
