// The one integer codec of every byte format here: unsigned, little-endian,
// unaligned, low byte first. Portable: no Windows header.
#pragma once
#include <stdint.h>

inline uint32_t ReadU32LE(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

inline uint64_t ReadU64LE(const uint8_t* p) {
    return (uint64_t)ReadU32LE(p) | ((uint64_t)ReadU32LE(p + 4) << 32);
}

inline void WriteU32LE(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = (uint8_t)(value >> (8 * i));
}

// Appends to any container of bytes with push_back (the writers' vectors).
template <class Bytes> void AppendU32LE(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(value >> (8 * i)));
}

template <class Bytes> void AppendU64LE(Bytes& out, uint64_t value) {
    AppendU32LE(out, (uint32_t)value);
    AppendU32LE(out, (uint32_t)(value >> 32));
}
