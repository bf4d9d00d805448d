#include "format/call_targets.h"

#include <string.h>

namespace {

const uint32_t NearBits = 25, NearMask = (uint32_t(1) << NearBits) - 1;

uint32_t SignExtendNear(uint32_t value) {
    value &= NearMask;
    return (value & (uint32_t(1) << (NearBits - 1))) ? value | ~NearMask : value;
}

} // namespace

uint32_t TurnCallTargets(uint8_t* bytes, uint32_t count, uint32_t at, uint32_t runEnd,
                         int toAbsolute) {
    uint32_t i = 0;
    while (i < count) {
        // Most bytes are no call: the library's search passes them fastest.
        const uint8_t* call = static_cast<const uint8_t*>(memchr(bytes + i, CallOpcode, count - i));
        if (!call)
            return count;
        i = uint32_t(call - bytes);
        // Positions count modulo 2^32 like the targets: only their
        // differences matter, of which only the low 25 bits are kept.
        if (runEnd - (at + i) < CallSize) {
            ++i;
            continue;
        }
        if (count - i < CallSize)
            break; // the operand's last bytes are still to come
        uint8_t* operand = bytes + i + 1;
        i += CallSize;
        if (operand[3] != 0x00 && operand[3] != 0xFF)
            continue;
        const uint32_t end = at + i;
        uint32_t value = uint32_t(operand[0]) | uint32_t(operand[1]) << 8 |
                         uint32_t(operand[2]) << 16 | uint32_t(operand[3]) << 24;
        value = SignExtendNear(toAbsolute ? value + end : value - end);
        operand[0] = uint8_t(value);
        operand[1] = uint8_t(value >> 8);
        operand[2] = uint8_t(value >> 16);
        operand[3] = uint8_t(value >> 24);
    }
    return i;
}
