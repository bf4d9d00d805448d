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

} // namespace fuzz
