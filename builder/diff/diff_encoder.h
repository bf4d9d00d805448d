// Approximate matching for the difference body: stretches of the new file
// that line up with the old file byte for byte except here and there (code
// whose addresses moved) become one copy with its differences, and what no
// stretch covers becomes literals.
#pragma once
#include "diff/suffix_index.h"
#include "format/diff_body_writer.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// What a difference body holds, before it is written.
struct DiffBodyParts {
    std::vector<DiffStep> steps;
    std::vector<uint8_t> differences, literals;
};

// The steps, differences and literals that rebuild newBytes from oldBytes;
// the index may go before they are written.
DiffBodyParts MatchDiffBody(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                            size_t newSize, const SuffixIndex& index);

// The difference body (format/diff_body.h) that rebuilds newBytes from
// oldBytes, found with the sorted suffixes of the old file. Depends on the
// two files alone. Throws std::length_error when a seek does not fit.
std::vector<uint8_t> EncodeDiffBody(const uint8_t* oldBytes, size_t oldSize,
                                    const uint8_t* newBytes, size_t newSize,
                                    const SuffixIndex& index);
