// The ops of a match as they are made: an insert that follows an insert, and
// a copy that goes on where the previous one ended, grow the previous op, so
// that pieces made apart (stretches of one file) join into the fewest ops.
#pragma once
#include "diff/matcher.h"

#include <cstddef>
#include <vector>

struct OpList {
    std::vector<MatchOp> ops;

    // The new file's bytes [from, to) as literals.
    void Insert(size_t from, size_t to);
    // length bytes of the old file from oldOffset.
    void Copy(size_t oldOffset, size_t length);
    // Every op of other, in order.
    void Append(const std::vector<MatchOp>& other);
};
