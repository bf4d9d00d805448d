#include "format/diff_body_writer.h"

#include "format/byte_order.h"

#include <stdexcept>

namespace {

uint32_t ZigZag(int64_t seek) {
    const int64_t limit = int64_t(1) << 31;
    if (seek < -limit || seek >= limit)
        throw std::length_error("a seek of the difference body does not fit 32 bits");
    return seek >= 0 ? uint32_t(seek) << 1 : (uint32_t(-(seek + 1)) << 1) | 1;
}

} // namespace

std::vector<uint8_t> WriteDiffBody(const std::vector<DiffStep>& steps,
                                   const std::vector<uint8_t>& differences,
                                   const std::vector<uint8_t>& literals) {
    if (steps.size() > 0xFFFFFFFFu / 12)
        throw std::length_error("too many steps for a difference body");
    uint64_t copied = 0, literal = 0;
    for (const DiffStep& s : steps) {
        copied += s.copyLength;
        literal += s.literalLength;
    }
    if (copied != differences.size() || literal != literals.size())
        throw std::length_error("the sections of a difference body do not match its steps");
    std::vector<uint8_t> out;
    out.reserve(DiffBodyHeaderSize + 12 * steps.size() + differences.size() + literals.size());
    out.push_back(BodyDiff);
    AppendU32LE(out, uint32_t(steps.size()));
    for (const DiffStep& s : steps)
        AppendU32LE(out, s.copyLength);
    for (const DiffStep& s : steps)
        AppendU32LE(out, s.literalLength);
    for (const DiffStep& s : steps)
        AppendU32LE(out, ZigZag(s.seek));
    out.insert(out.end(), differences.begin(), differences.end());
    out.insert(out.end(), literals.begin(), literals.end());
    return out;
}
