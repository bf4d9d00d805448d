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

bool IsWholeInsert(const std::vector<PatchOp>& ops) {
    return ops.size() == 1 && ops[0].kind == PatchOp::Insert;
}

} // namespace

void ChooseEntryBody(PatchEntry& entry, const std::vector<uint8_t>& oldBytes,
                     const std::vector<uint8_t>& newBytes) {
    size_t best = CompressedSize(entry);
    if (!IsWholeInsert(entry.ops) && !newBytes.empty()) {
        PatchEntry whole = entry;
        whole.ops.clear();
        whole.ops.push_back(PatchOp::InsertOf(newBytes));
        const size_t cost = CompressedSize(whole);
        if (cost < best) {
            best = cost;
            entry.ops = std::move(whole.ops);
        }
    }
    if (oldBytes.size() < 2 || newBytes.empty())
        return;
    PatchEntry difference = entry;
    difference.ops.clear();
    try {
        const SuffixIndex index(oldBytes.data(), oldBytes.size());
        difference.body = EncodeDiffBody(oldBytes.data(), oldBytes.size(), newBytes.data(),
                                         newBytes.size(), index);
    } catch (const std::length_error&) {
        return; // a seek past 2 GiB: the ops carry this file
    }
    if (CompressedSize(difference) < best) {
        entry.ops.clear();
        entry.body = std::move(difference.body);
    }
}
