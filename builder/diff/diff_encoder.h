// Approximate matching for the difference body: stretches of the new file
// that line up with the old file byte for byte except here and there (code
// whose addresses moved) become one copy with its differences, and what no
// stretch covers becomes literals.
#pragma once
#include "diff/suffix_index.h"
#include "format/diff_body_writer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// What a difference body holds, before it is written.
struct DiffBodyParts {
    std::vector<DiffStep> steps;
    std::vector<uint8_t> differences, literals;
};

// A match found at a new position is taken when it is betterBy bytes longer
// than what the current alignment already gives there: fewer is cheaper as
// differences of the copy going on. Neither margin wins on every file: where
// moved addresses break the alignment every few dozen bytes, a fresh match
// taken soon leaves fewer differences; where edits are runs of new bytes
// between which the old alignment goes on, it only adds steps.
const int64_t FreshMatchMargins[] = {12, 8};

// The steps, differences and literals that rebuild newBytes from oldBytes;
// the index may go before they are written.
DiffBodyParts MatchDiffBody(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                            size_t newSize, const SuffixIndex& index, int64_t betterBy);

// What some parts cost once compressed.
using PartsCost = std::function<size_t(const DiffBodyParts&)>;

// The margin of FreshMatchMargins to parse newBytes with. Text (a file with
// no zero byte, which code always holds) keeps the first: in a tree, the
// cheaper parse of each file alone made the patch data larger. Code is
// parsed at both margins over a sample, the first megabyte of every eight
// (all of a file of a megabyte or less), and takes the second margin only
// where its sample costs clearly less: parsing the whole file twice doubled
// the build. Depends on the files alone.
int64_t ChooseFreshMatchMargin(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                               size_t newSize, const SuffixIndex& index, const PartsCost& costOf);

// The difference body (format/diff_body.h) that rebuilds newBytes from
// oldBytes, found at the first margin with the sorted suffixes of the old
// file. Depends on the two files alone. Throws std::length_error when a seek does not fit.
std::vector<uint8_t> EncodeDiffBody(const uint8_t* oldBytes, size_t oldSize,
                                    const uint8_t* newBytes, size_t newSize,
                                    const SuffixIndex& index);
