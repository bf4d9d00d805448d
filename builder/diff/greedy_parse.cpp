// The plain parse: at each position the longest match the old file holds,
// taken whole when it is long enough to pay for its copy op.
#include "diff/stretch_parse.h"

namespace {

// Shorter matches are cheaper as literals than as a copy op of 9 bytes.
const uint32_t ShortestGreedyCopy = 12;

} // namespace

void ParseStretchGreedy(const StretchInput& in, size_t from, size_t to, OpList& out) {
    size_t pending = from;
    size_t at = from;
    while (at < to) {
        const OldMatch match = in.index->Longest(in.newBytes + at, to - at);
        if (match.length < ShortestGreedyCopy) {
            at++;
            continue;
        }
        out.Insert(pending, at);
        out.Copy(match.offset, match.length);
        at += match.length;
        pending = at;
    }
    out.Insert(pending, to);
}
