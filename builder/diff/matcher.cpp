#include "diff/matcher.h"

#include "diff/op_list.h"
#include "diff/parallel_for.h"
#include "diff/stretch_parse.h"
#include "diff/suffix_index.h"

#include <stdexcept>

uint64_t SerializedOpBytes(const std::vector<MatchOp>& ops) {
    uint64_t bytes = 0;
    for (const MatchOp& op : ops)
        bytes += op.kind == MatchOp::Copy ? 9 : 5 + uint64_t(op.length);
    return bytes;
}

std::vector<MatchOp> MatchFiles(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                                size_t newSize, const MatchSettings& settings) {
    if (uint64_t(oldSize) >> 32 != 0 || uint64_t(newSize) >> 32 != 0)
        throw std::length_error("a file of 4 GiB or more cannot be patched");
    OpList whole;
    if (newSize == 0)
        return whole.ops;
    whole.Insert(0, newSize);
    if (oldSize < 2 || newSize < 2)
        return whole.ops;

    uint32_t literalCost[256];
    LiteralCosts(newBytes, newSize, literalCost);
    auto parse = settings.mode == MatchMode::Greedy ? ParseStretchGreedy : ParseStretchCheapest;
    const size_t stretches = (newSize + StretchBytes - 1) / StretchBytes;
    std::vector<std::vector<MatchOp>> parts(stretches);
    {
        // The index, three or four bytes per old byte, is gone before the ops
        // are joined.
        const SuffixIndex index(oldBytes, oldSize);
        const StretchInput input = {oldBytes, oldSize, newBytes, newSize, &index, literalCost};
        ThreadBudget ownBudget(settings.threads);
        ParallelFor(stretches, settings.budget ? *settings.budget : ownBudget, [&](size_t k) {
            OpList part;
            parse(input, k * StretchBytes, std::min(newSize, (k + 1) * StretchBytes), part);
            parts[k].assign(part.ops.begin(), part.ops.end());
        });
    }
    OpList out;
    size_t total = 0;
    for (const std::vector<MatchOp>& part : parts)
        total += part.size();
    out.ops.reserve(total);
    for (std::vector<MatchOp>& part : parts) {
        out.Append(part);
        part = std::vector<MatchOp>();
    }
    // A recipe larger than the file itself is worth less than the file: one
    // insert carries it, and the applier still checks the old file first.
    if (SerializedOpBytes(out.ops) > SerializedOpBytes(whole.ops))
        return whole.ops;
    return out.ops;
}
