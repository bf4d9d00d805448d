#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "format/call_targets.h"
#include "format/diff_body.h"
#include "format/patch_data.h"
#include "memory_window.h"

#include <cstring>

namespace {

using fuzz::Bytes;
using fuzz::Require;

struct OldRead {
    const Bytes* old;
    bool fail;
};

// Every read must lie inside the old file; the input may make them fail.
int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const OldRead& r = *static_cast<const OldRead*>(context);
    Require(size > 0 && uint64_t(offset) + size <= r.old->size());
    if (r.fail)
        return 0;
    std::memcpy(to, r.old->data() + offset, size);
    return 1;
}

struct Written {
    Bytes bytes;
    unsigned refuseAt; // the write that fails, counted from 1; 0 never
    unsigned writes = 0;
    bool refused = false;
};

int WriteToMemory(void* context, const uint8_t* bytes, uint32_t size) {
    Written& w = *static_cast<Written*>(context);
    Require(!w.refused && size > 0);
    if (++w.writes == w.refuseAt) {
        w.refused = true;
        return 0;
    }
    w.bytes.insert(w.bytes.end(), bytes, bytes + size);
    return 1;
}

uint32_t U32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Value k of control column c (0 copy lengths, 1 literal lengths, 2 seeks),
// its four bytes spread over four planes of n bytes each.
uint32_t Control(const Bytes& body, uint64_t n, int c, uint64_t k) {
    const uint8_t* column = &body[5 + 4 * n * c];
    return column[k] | column[n + k] << 8 | column[2 * n + k] << 16 |
           static_cast<uint32_t>(column[3 * n + k]) << 24;
}

// The calls of the literal run that made ends with, from runStart, put back
// as relative ones: the plain reading of the rule, over the whole run at
// once, where the reader meets it in pieces.
void PutBackCalls(Bytes& made, size_t runStart) {
    for (size_t i = runStart; i < made.size();) {
        if (made[i] != CallOpcode || made.size() - i < 5) {
            i++;
            continue;
        }
        uint8_t* operand = &made[i + 1];
        i += 5;
        if (operand[3] != 0x00 && operand[3] != 0xFF)
            continue;
        uint32_t target = (U32At(operand) - uint32_t(i)) & 0x1FFFFFF;
        if (target & 0x1000000)
            target |= 0xFE000000;
        for (int b = 0; b < 4; b++)
            operand[b] = uint8_t(target >> (8 * b));
    }
}

// The plain reading of the layout: the file the body makes over old, or
// false where a step or section does not fit.
bool Model(const Bytes& body, const Bytes& old, Bytes* made, size_t* used) {
    if (body.size() < 5 || (body[0] != BodyDiff && body[0] != BodyDiffCalls))
        return false;
    const uint64_t steps = U32At(&body[1]);
    if (5 + 12 * steps > body.size())
        return false;
    uint64_t copied = 0, literal = 0;
    for (uint64_t k = 0; k < steps; k++) {
        copied += Control(body, steps, 0, k);
        literal += Control(body, steps, 1, k);
    }
    const uint64_t differences = 5 + 12 * steps, literals = differences + copied;
    if (literals + literal > body.size())
        return false;
    int64_t at = 0;
    uint64_t d = differences, l = literals;
    for (uint64_t k = 0; k < steps; k++) {
        const uint32_t seek = Control(body, steps, 2, k);
        at += (seek & 1) ? -int64_t(seek >> 1) - 1 : int64_t(seek >> 1);
        const uint32_t copy = Control(body, steps, 0, k);
        if (at < 0 || uint64_t(at) + copy > old.size())
            return false;
        for (uint32_t i = 0; i < copy; i++)
            made->push_back(uint8_t(old[at + i] + body[d++]));
        at += copy;
        const uint32_t length = Control(body, steps, 1, k);
        const size_t runStart = made->size();
        made->insert(made->end(), body.begin() + l, body.begin() + l + length);
        if (body[0] == BodyDiffCalls)
            PutBackCalls(*made, runStart);
        l += length;
    }
    *used = l;
    return true;
}

} // namespace

int FuzzDiffBody(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t faults = in.Byte();
    // Bit 7: the calls of the literals turned; bit 6: a window shows the
    // differences in place, a few bytes at a time; a buffer of 1 to 64 bytes.
    const uint8_t buffering = in.Byte();
    const uint32_t bufferSize = 1 + buffering % 64;
    const Bytes old = in.Take(in.U16() % 4096);
    Bytes body = in.Rest();
    body.insert(body.begin(), (buffering & 0x80) ? BodyDiffCalls : BodyDiff);
    body.shrink_to_fit();

    Bytes expected;
    size_t used = 0;
    const bool valid = Model(body, old, &expected, &used);

    OldRead read = {&old, (faults & 0x80) != 0};
    OldFileAccess access = {ReadOld, &read, uint32_t(old.size())};
    Written out;
    out.refuseAt = faults & 0x0F;
    Bytes buffer(bufferSize);
    // Bits 4 to 6: through a window of 24 to 30 bytes whose scratch parts
    // hold a byte to six of a column or section (0: the bytes in place).
    const unsigned window = (faults >> 4) & 7;
    const uint32_t showRoom = (buffering & 0x40) ? window : 0;
    MemoryWindows windows(window ? WindowSize{23 + window, 16 * window, showRoom}
                                 : WindowSize{0, 0});
    PatchCursor run = windows.CursorOver(body);
    const int result = RunDiffBody(&run, &access, buffer.data(), bufferSize, WriteToMemory, &out);
    PatchCursor skip = windows.CursorOver(body);
    const int skipped = SkipEntryBody(&skip);
    const uint64_t ran = MemoryWindows::OffsetIn(run, body);
    const uint64_t skippedTo = MemoryWindows::OffsetIn(skip, body);

    if (!valid) {
        Require(result == PatchDataError && out.writes == 0 && ran == 0);
        if (skipped == PatchOk)
            Require(skippedTo <= body.size());
        return 0;
    }
    Require(skipped == PatchOk && skippedTo == used);
    // A buffer that cannot hold a call's five bytes is refused for turned
    // calls, before anything is written.
    if (body[0] == BodyDiffCalls && bufferSize < CallSize) {
        Require(result == PatchDataError && out.writes == 0 && ran == 0);
        return 0;
    }
    Require(ran == skippedTo);
    if (result == PatchOk) {
        Require(!read.fail || expected.size() == out.bytes.size());
        Require(out.bytes == expected && !out.refused);
        return 1;
    }
    Require(result == PatchWriteFailed && (read.fail || out.refused));
    // What was written before the failure is the file's beginning.
    Require(out.bytes.size() <= expected.size());
    Require(std::equal(out.bytes.begin(), out.bytes.end(), expected.begin()));
    return 1;
}
