// Approximate matching for the difference body: stretches of the new file
// that line up with the old file byte for byte except here and there (code
// whose addresses moved) become one copy with its differences, and what no
// stretch covers becomes literals.
#pragma once
#include "diff/suffix_index.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// The difference body (format/diff_body.h) that rebuilds newBytes from
// oldBytes, found with the sorted suffixes of the old file. Depends on the
// two files alone. Throws std::length_error when a seek does not fit.
std::vector<uint8_t> EncodeDiffBody(const uint8_t* oldBytes, size_t oldSize,
                                    const uint8_t* newBytes, size_t newSize,
                                    const SuffixIndex& index);
