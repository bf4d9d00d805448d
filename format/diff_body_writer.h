// The writer of the difference body drawn in format/diff_body.h, for the
// builder and the tests.
#pragma once
#include "format/diff_body.h"

#include <cstdint>
#include <vector>

// One step of a difference body: a seek from where the previous copy ended,
// a copy of old bytes with their differences, then literal bytes.
struct DiffStep {
    int64_t seek = 0;
    uint32_t copyLength = 0;
    uint32_t literalLength = 0;
};

// The whole body, first byte BodyDiff. differences holds the sum of the copy
// lengths, literals the sum of the literal lengths. Throws std::length_error
// for a seek or count that does not fit its field, or sections that do not
// match the steps.
std::vector<uint8_t> WriteDiffBody(const std::vector<DiffStep>& steps,
                                   const std::vector<uint8_t>& differences,
                                   const std::vector<uint8_t>& literals);
