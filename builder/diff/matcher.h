// Finding the parts of a new file that the old file already has, as the ops
// of a patch body: copy ops for ranges of the old file, insert ops for the rest.
//
// The suffixes of the old file are sorted once; the new file is cut into
// stretches of fixed size that are parsed apart (on as many threads as there
// are), and the ops of each stretch are chosen by what they cost once the
// patch data is compressed, not by their length. The result depends only on
// the two files, never on the threads. Every copy op lies inside the old
// file, and the ops rebuild the new file exactly.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One op of a match, without the literal bytes: an insert names its range of
// the new file, so that large files are not copied while matching.
struct MatchOp {
    enum Kind : uint8_t { Copy, Insert };
    Kind kind;
    uint32_t length;
    uint32_t offset; // Copy: in the old file; Insert: in the new file
};

enum class MatchMode : uint8_t {
    // The ops that cost least under a model of the compressed patch data.
    Cheapest,
    // The longest match at each point, taken whole: the plain parse, kept
    // as the baseline that the cheapest one is measured against.
    Greedy,
};

class ThreadBudget;

struct MatchSettings {
    MatchMode mode = MatchMode::Cheapest;
    unsigned threads = 0; // 0: every core
    // Threads shared with the pools around the match, which then keeps to
    // them instead of `threads`; none: a budget of its own.
    ThreadBudget* budget = nullptr;
    // Every patched entry in copy/insert ops, as the matcher finds them,
    // never a difference body or a whole insert chosen by compressed cost.
    bool copyInsertOnly = false;
    // A pair whose larger file has windowedFrom bytes or more is matched
    // window by window, read from disk a window at a time, so that the
    // memory of a build does not grow with the files (windowed_match.h).
    // Lowered by tests and benchmarks to window small files.
    uint64_t windowedFrom = uint64_t(1) << 30;
    // The bytes of the new file in one window. A window holds ten to
    // sixteen times its size at the peak, most of it the sorted old bytes
    // in one block: a 32-bit builder keeps to blocks its address space is
    // sure to have.
    size_t windowBytes = sizeof(void*) == 4 ? size_t(32) << 20 : size_t(128) << 20;
    // The most bytes of patch data the format holds. A windowed entry whose
    // difference body would take it past this keeps its ops, and so does any
    // entry whose body would take it past this after the entries before it
    // (folder_diff.cpp). Lowered by tests to show those rules on small files.
    uint64_t largestPatchData = 0xFFFFFFFFu;
};

// The ops that turn oldBytes into newBytes. Both sizes must be below 4 GiB.
// Consecutive ops never both insert, no op is empty, and no copy op goes on
// where the previous one ended.
std::vector<MatchOp> MatchFiles(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                                size_t newSize, const MatchSettings& settings = {});

// The bytes the ops take in the patch data: 9 a copy, 5 and its bytes an insert.
uint64_t SerializedOpBytes(const std::vector<MatchOp>& ops);
