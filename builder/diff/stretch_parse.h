// Parsing one stretch of the new file into ops. Stretches are independent:
// each starts afresh, so they can be parsed in any order on any thread.
#pragma once
#include "diff/op_list.h"
#include "diff/suffix_index.h"

#include <cstddef>
#include <cstdint>

struct StretchInput {
    const uint8_t* oldBytes;
    size_t oldSize;
    const uint8_t* newBytes;
    size_t newSize;
    const SuffixIndex* index;
    // What one literal byte of each value costs, in CostUnits (see below).
    const uint32_t* literalCost;
};

// The new file is parsed in stretches of this size, each on its own: fixed,
// so that the ops never depend on the number of threads. A boundary costs at
// most one op more than a parse of the whole file would.
const size_t StretchBytes = size_t(64) << 10;

// Costs are counted in sixteenths of a bit of the compressed patch data.
const uint32_t CostUnits = 16;

// The cost of one literal byte of each value: a share of its order-0
// information in the new file, which is what the compressor leaves of it.
void LiteralCosts(const uint8_t* newBytes, size_t newSize, uint32_t cost[256]);
// The same from how often each value occurs among total bytes.
void LiteralCostsOfCounts(const uint64_t count[256], uint64_t total, uint32_t cost[256]);

// The ops of newBytes[from, to) that cost least under the cost model.
void ParseStretchCheapest(const StretchInput& in, size_t from, size_t to, OpList& out);
// The ops of newBytes[from, to) by the longest match at each point.
void ParseStretchGreedy(const StretchInput& in, size_t from, size_t to, OpList& out);
