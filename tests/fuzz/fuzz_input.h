// Helpers of the fuzz bodies: taking fields off the front of the input, and
// the check that ends the run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace fuzz {

using Bytes = std::vector<uint8_t>;

// Aborts, so that libFuzzer and the replay test both report the input.
inline void Require(bool condition) {
    if (!condition)
        std::abort();
}

// The input read from the front; past its end every field reads as zero.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    size_t Left() const { return static_cast<size_t>(end_ - at_); }
    uint8_t Byte() { return at_ < end_ ? *at_++ : 0; }
    uint16_t U16() {
        uint16_t low = Byte();
        return static_cast<uint16_t>(low | Byte() << 8);
    }
    uint32_t U32() {
        uint32_t low = U16();
        return low | static_cast<uint32_t>(U16()) << 16;
    }
    // At most count bytes, in a vector of their exact size, so that the
    // address sanitizer sees a read past their end.
    Bytes Take(size_t count) {
        if (count > Left())
            count = Left();
        Bytes out(at_, at_ + count);
        at_ += count;
        return out;
    }
    Bytes Rest() { return Take(Left()); }

  private:
    const uint8_t* at_;
    const uint8_t* end_;
};

// A new file of at most largest bytes (and one piece more): pieces of old,
// so that a matcher finds copies, between literal runs, as the input says.
// change(in, step, piece, end) may alter each piece [piece, end) of out once
// it is copied, when the step's second bit is set.
template <class Change> Bytes PiecesOf(Input& in, const Bytes& old, size_t largest, Change change) {
    Bytes out;
    while (in.Left() > 0 && out.size() < largest) {
        const uint8_t step = in.Byte();
        if ((step & 1) != 0 && !old.empty()) {
            const size_t offset = in.U16() % old.size();
            const size_t length = in.U16() % (old.size() - offset + 1);
            out.insert(out.end(), old.begin() + offset, old.begin() + offset + length);
            if ((step & 2) != 0)
                change(in, out, out.size() - length, out.size());
        } else {
            const Bytes literal = in.Take(step >> 1);
            out.insert(out.end(), literal.begin(), literal.end());
        }
    }
    return out;
}

} // namespace fuzz
