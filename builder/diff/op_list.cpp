/*
 * Builds op lists that merge as they grow: Insert and Copy drop an empty range and extend the last
 * op when the new piece continues it, and Append replays another list through them, so stretches
 * parsed apart join into the fewest ops.
 */
#include "diff/op_list.h"

void OpList::Insert(size_t from, size_t to) {
    if (to <= from)
        return;
    if (!ops.empty() && ops.back().kind == MatchOp::Insert &&
        size_t(ops.back().offset) + ops.back().length == from) {
        ops.back().length += static_cast<uint32_t>(to - from);
        return;
    }
    ops.push_back({MatchOp::Insert, static_cast<uint32_t>(to - from), static_cast<uint32_t>(from)});
}

void OpList::Copy(size_t oldOffset, size_t length) {
    if (length == 0)
        return;
    if (!ops.empty() && ops.back().kind == MatchOp::Copy &&
        size_t(ops.back().offset) + ops.back().length == oldOffset) {
        ops.back().length += static_cast<uint32_t>(length);
        return;
    }
    ops.push_back({MatchOp::Copy, static_cast<uint32_t>(length), static_cast<uint32_t>(oldOffset)});
}

// Inserts are replayed by their range of the new file, so an insert that ends one stretch and an
// insert that begins the next become one op.
void OpList::Append(const std::vector<MatchOp>& other) {
    for (const MatchOp& op : other) {
        if (op.kind == MatchOp::Copy)
            Copy(op.offset, op.length);
        else
            Insert(op.offset, size_t(op.offset) + op.length);
    }
}
