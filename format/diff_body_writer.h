// The writer of the difference body drawn in format/diff_body.h, for the
// builder and the tests.
#pragma once
#include "format/diff_body.h"

#include <cstdint>
#include <string>
#include <vector>

// One step of a difference body: a seek from where the previous copy ended,
// a copy of old bytes with their differences, then literal bytes.
struct DiffStep {
    int64_t seek = 0;
    uint32_t copyLength = 0;
    uint32_t literalLength = 0;
};

// The whole body, first byte BodyDiff, or BodyDiffCalls with the calls of
// its literal runs turned (turnCalls). differences holds the sum of the copy
// lengths, literals the sum of the literal lengths. Throws std::length_error
// for a seek or count that does not fit its field, or sections that do not
// match the steps.
std::vector<uint8_t> WriteDiffBody(const std::vector<DiffStep>& steps,
                                   const std::vector<uint8_t>& differences,
                                   const std::vector<uint8_t>& literals, bool turnCalls = false);
// The same body made in the storage of differences, which it takes: the body
// of a file of gigabytes is then held once, not twice. Room reserved in
// differences beyond its size spares moving it to a larger block. Its calls
// stay as they are (kind BodyDiff).
std::vector<uint8_t> WriteDiffBodyOver(const std::vector<DiffStep>& steps,
                                       std::vector<uint8_t> differences,
                                       const std::vector<uint8_t>& literals);

// The literal section of a body of kind BodyDiffCalls: literals (the sum of
// the steps' literal lengths) with the calls of each run turned to absolute
// targets (format/call_targets.h). Throws std::length_error for literals
// shorter than the steps say.
std::vector<uint8_t> TurnLiteralCalls(const std::vector<DiffStep>& steps,
                                      std::vector<uint8_t> literals);

// The body that rebuilds a file from the one at basePath (format/
// base_diff_body.h): diffBody is a difference body against that file, as
// WriteDiffBody makes it. Throws std::invalid_argument for a base path with a
// zero byte or a diffBody that is no difference body.
std::vector<uint8_t> WriteBaseDiffBody(const std::string& basePath,
                                       const std::vector<uint8_t>& diffBody);

// Where the compressor of the patch data should end a block: around the
// sections of every difference body of at least SectionCutBytes, so that the
// sparse differences, the literals and the rest never share a bzip2 block
// (a block's coding tables fit one kind of byte). Offsets into patchData,
// ascending; none when it holds no such body.
const size_t SectionCutBytes = size_t(64) << 10;
std::vector<size_t> DiffSectionCuts(const std::vector<uint8_t>& patchData);
