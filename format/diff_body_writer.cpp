/*
 * Serializes difference bodies. DiffBodyHead checks that the steps' copy and literal lengths add
 * up to the section sizes, then writes the kind byte, the step count and three byte-plane control
 * columns. WriteDiffBody or WriteDiffBodyOver then append the differences and the literals. With
 * turnCalls, TurnRuns rewrites the literal runs using each run's position in the new file.
 * WriteBaseDiffBody puts a base path in front of a finished difference body, and DiffSectionCuts
 * reads patch data back to find block boundaries around the sections of large bodies.
 */
#include "format/diff_body_writer.h"

#include "format/base_diff_body.h"
#include "format/byte_order.h"
#include "format/call_targets.h"
#include "format/patch_data.h"

#include <cstring>
#include <stdexcept>

namespace {

// Seeks must lie in [-2^31, 2^31). A non-negative n becomes 2n and a negative n becomes -2n-1, so
// 3 gives 6, -1 gives 1 and -3 gives 5, and small seeks of either sign stay small.
uint32_t ZigZag(int64_t seek) {
    const int64_t limit = int64_t(1) << 31;
    if (seek < -limit || seek >= limit)
        throw std::length_error("a seek of the difference body does not fit 32 bits");
    return seek >= 0 ? uint32_t(seek) << 1 : (uint32_t(-(seek + 1)) << 1) | 1;
}

// A control column in byte planes: every value's low byte, then every
// second byte, and so on.
void AppendColumn(std::vector<uint8_t>& out, const std::vector<DiffStep>& steps,
                  uint32_t (*field)(const DiffStep&)) {
    // With copy lengths 0x0102 and 0x0304, the column is 02 04 01 03 followed by four zero bytes.
    for (int shift = 0; shift < 32; shift += 8)
        for (const DiffStep& s : steps)
            out.push_back(uint8_t(field(s) >> shift));
}

// Turns the calls of every literal run in place; literals holds size bytes.
void TurnRuns(const std::vector<DiffStep>& steps, uint8_t* literals, size_t size) {
    // Each step's copy comes before its literal run, so a run starts where the earlier copies and
    // runs and its own copy end; the run's calls are turned at that position.
    uint32_t at = 0; // in the new file, modulo 2^32 as the reader counts
    size_t from = 0;
    for (const DiffStep& s : steps) {
        at += s.copyLength;
        // Compared against the remaining room rather than as from + length, so the check itself
        // cannot overflow.
        if (s.literalLength > size - from)
            throw std::length_error("the literals of a difference body do not match its steps");
        TurnCallTargets(literals + from, s.literalLength, at, at + s.literalLength, 1);
        at += s.literalLength;
        from += s.literalLength;
    }
}

// The kind byte, the step count and the control columns, after checking
// that the sections match the steps; room for the sections after them when
// roomForSections.
std::vector<uint8_t> DiffBodyHead(const std::vector<DiffStep>& steps, size_t differences,
                                  size_t literals, bool roomForSections, bool turnCalls) {
    // Each step takes 12 bytes across the three columns, so this keeps their total within 32 bits.
    if (steps.size() > 0xFFFFFFFFu / 12)
        throw std::length_error("too many steps for a difference body");
    // 64-bit sums, so adding many 32-bit lengths cannot wrap before the comparison.
    uint64_t copied = 0, literal = 0;
    for (const DiffStep& s : steps) {
        copied += s.copyLength;
        literal += s.literalLength;
    }
    if (copied != differences || literal != literals)
        throw std::length_error("the sections of a difference body do not match its steps");
    std::vector<uint8_t> out;
    out.reserve(DiffBodyHeaderSize + 12 * steps.size() +
                (roomForSections ? differences + literals : 0));
    out.push_back(turnCalls ? BodyDiffCalls : BodyDiff);
    AppendU32LE(out, uint32_t(steps.size()));
    AppendColumn(out, steps, [](const DiffStep& s) { return s.copyLength; });
    AppendColumn(out, steps, [](const DiffStep& s) { return s.literalLength; });
    AppendColumn(out, steps, [](const DiffStep& s) { return ZigZag(s.seek); });
    return out;
}

} // namespace

std::vector<uint8_t> TurnLiteralCalls(const std::vector<DiffStep>& steps,
                                      std::vector<uint8_t> literals) {
    TurnRuns(steps, literals.data(), literals.size());
    return literals;
}

std::vector<uint8_t> WriteDiffBody(const std::vector<DiffStep>& steps,
                                   const std::vector<uint8_t>& differences,
                                   const std::vector<uint8_t>& literals, bool turnCalls) {
    std::vector<uint8_t> out =
        DiffBodyHead(steps, differences.size(), literals.size(), true, turnCalls);
    out.insert(out.end(), differences.begin(), differences.end());
    out.insert(out.end(), literals.begin(), literals.end());
    if (turnCalls)
        TurnRuns(steps, out.data() + out.size() - literals.size(), literals.size());
    return out;
}

std::vector<uint8_t> WriteDiffBodyOver(const std::vector<DiffStep>& steps,
                                       std::vector<uint8_t> differences,
                                       const std::vector<uint8_t>& literals) {
    const std::vector<uint8_t> head =
        DiffBodyHead(steps, differences.size(), literals.size(), false, false);
    const size_t copied = differences.size();
    differences.resize(head.size() + copied + literals.size());
    // The head goes in front, so the differences are shifted up by the head's size first; the
    // source and destination overlap, hence memmove rather than memcpy.
    std::memmove(differences.data() + head.size(), differences.data(), copied);
    std::memcpy(differences.data(), head.data(), head.size());
    if (!literals.empty())
        std::memcpy(differences.data() + head.size() + copied, literals.data(), literals.size());
    return differences;
}

std::vector<uint8_t> WriteBaseDiffBody(const std::string& basePath,
                                       const std::vector<uint8_t>& diffBody) {
    // The path is written zero-terminated, so a zero inside it would end it early.
    if (basePath.find('\0') != std::string::npos)
        throw std::invalid_argument("a base path cannot hold a zero byte");
    if (diffBody.empty() || !IsDiffBodyKind(diffBody[0]))
        throw std::invalid_argument("a base file's body must be a difference body");
    std::vector<uint8_t> out;
    out.reserve(2 + basePath.size() + diffBody.size());
    out.push_back(BodyBaseDiff);
    out.insert(out.end(), basePath.begin(), basePath.end());
    out.push_back(0);
    out.insert(out.end(), diffBody.begin(), diffBody.end());
    return out;
}

std::vector<size_t> DiffSectionCuts(const std::vector<uint8_t>& patchData) {
    std::vector<size_t> cuts;
    PatchCursor cursor = {patchData.data(), patchData.data() + patchData.size()};
    unsigned count = 0;
    // Unreadable patch data yields no cuts; a bad entry later stops the walk but keeps the cuts
    // found so far.
    if (ReadPatchCount(&cursor, &count) != PatchOk)
        return cuts;
    for (unsigned i = 0; i < count; ++i) {
        PatchEntryHeader header;
        if (ReadEntryHeader(&cursor, &header) != PatchOk)
            break;
        DiffBodyShape shape;
        PatchCursor body = cursor;
        char basePath[PathRoom];
        size_t baseLength;
        if (ReadBaseOfBody(&body, basePath, &baseLength) != PatchOk)
            body = cursor;
        if (IsDiffBodyKind(PeekBodyKind(&body)) &&
            ReadDiffBodyShape(&body, UINT64_MAX, &shape) == PatchOk &&
            shape.end >= SectionCutBytes) {
            const size_t start = size_t(body.pos - patchData.data());
            // Cuts go at the body's start and at its differences, literals and end offsets,
            // skipping any not beyond the last cut, so the list stays strictly ascending. A body
            // at 100 with offsets 40, 70000 and 90000 adds 100, 140, 70100 and 90100.
            for (uint64_t at : {uint64_t(0), shape.differences, shape.literals, shape.end})
                if (cuts.empty() || start + at > cuts.back())
                    cuts.push_back(size_t(start + at));
        }
        // Skips from the entry's own cursor, not the body cursor, so the walk advances the same
        // way whatever the body's kind.
        if (SkipEntryBody(&cursor) != PatchOk)
            break;
    }
    // A cut at or past the end of the data would split nothing.
    while (!cuts.empty() && cuts.back() >= patchData.size())
        cuts.pop_back();
    return cuts;
}
