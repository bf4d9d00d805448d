#include "diff/suffix_index.h"

#include <divsufsort.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>

namespace {

const size_t SmallBlock = 64;
const size_t BigBlock = 4096;

size_t CommonPrefix(const uint8_t* a, const uint8_t* b, size_t limit) {
    size_t n = 0;
    while (n + 8 <= limit) {
        uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) // both targets are little-endian: the first byte is the lowest
            return n + size_t(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < limit && a[n] == b[n])
        n++;
    return n;
}

} // namespace

SuffixIndex::SuffixIndex(const uint8_t* old, size_t size)
    : old_(old), size_(std::min(size, IndexedBytes)), bucket_(65537, 0) {
    // The sorter writes four bytes a suffix; when three hold every offset,
    // they are packed down in place and the block shrunk, so that the two
    // forms are never held at once.
    rankBytes_ = size_ <= (size_t(1) << 24) ? 3 : 4;
    rankMask_ = rankBytes_ == 3 ? 0xFFFFFFu : 0xFFFFFFFFu;
    // Four bytes a suffix do not fit a 32-bit address space past 1 GiB.
    if (size_ > (SIZE_MAX - 4) / 4)
        throw std::bad_alloc();
    suffixes_.reset(static_cast<uint8_t*>(std::malloc(size_ * 4 + 4)));
    if (!suffixes_)
        throw std::bad_alloc();
    uint8_t* const ranks = suffixes_.get();
    if (size_ > 0 && divsufsort(old_, reinterpret_cast<int32_t*>(ranks), int32_t(size_)) != 0)
        throw std::runtime_error("the suffixes of the old file could not be sorted");
    if (rankBytes_ == 3) {
        // Rank r moves from byte 4r to byte 3r: below every rank not yet read.
        for (size_t r = 0; r < size_; r++) {
            uint32_t offset;
            std::memcpy(&offset, ranks + 4 * r, 4);
            std::memcpy(ranks + 3 * r, &offset, 3);
        }
        uint8_t* const whole = suffixes_.release();
        void* const packed = std::realloc(whole, size_ * 3 + 1);
        suffixes_.reset(packed != nullptr ? static_cast<uint8_t*>(packed) : whole);
    }
    // Ranks are sorted, so the first rank of each pair of first bytes is a
    // running count of the pairs below it; a suffix of one byte sorts
    // before the pairs that begin with its byte.
    for (size_t i = 0; i + 1 < size_; i++)
        bucket_[size_t(old_[i]) << 8 | old_[i + 1]]++;
    uint32_t rank = 0;
    for (size_t x = 0; x < 65536; x++) {
        if ((x & 0xFF) == 0 && size_ > 0 && old_[size_ - 1] == (x >> 8))
            rank++; // the one-byte suffix at the end
        const uint32_t count = bucket_[x];
        bucket_[x] = rank;
        rank += count;
    }
    bucket_[65536] = rank;
    // One to two bits per old byte: few false hits at an eighth to a
    // quarter of a byte of memory per byte of the old file.
    gramBits_ = 10;
    while (gramBits_ < 34 && (size_t(2) << gramBits_) <= 2 * size_)
        gramBits_++;
    grams_.assign((size_t(1) << gramBits_) / 64, 0);
    for (size_t i = 0; i + ShortestMatch <= size_; i++) {
        const size_t h = GramHash(old_ + i);
        grams_[h / 64] |= uint64_t(1) << (h % 64);
    }
    smallMin_ = BlockMinima(SmallBlock);
    bigMin_ = BlockMinima(BigBlock);
}

uint32_t SuffixIndex::MinOfRanks(size_t from, size_t to) const {
    uint32_t best = 0xFFFFFFFFu;
    for (size_t r = from; r < to; r++)
        best = std::min(best, SuffixAt(r));
    return best;
}

std::vector<uint32_t> SuffixIndex::BlockMinima(size_t block) const {
    std::vector<uint32_t> out((size_ + block - 1) / block);
    for (size_t b = 0; b < out.size(); b++)
        out[b] = MinOfRanks(b * block, std::min(size_, (b + 1) * block));
    return out;
}

size_t SuffixIndex::GramHash(const uint8_t* p) const {
    uint64_t x;
    std::memcpy(&x, p, 8);
    return size_t((x * 0x9E3779B97F4A7C15ull) >> (64 - gramBits_));
}

size_t SuffixIndex::Lcp(uint32_t suffix, const uint8_t* pattern, size_t from, size_t length) const {
    const size_t limit = std::min(length, size_ - suffix);
    if (from >= limit)
        return limit;
    return from + CommonPrefix(old_ + suffix + from, pattern + from, limit - from);
}

OldMatch SuffixIndex::Longest(const uint8_t* pattern, size_t length) const {
    OldMatch none;
    if (length < 2 || size_ < 2)
        return none;
    if (length >= ShortestMatch) {
        const size_t h = GramHash(pattern);
        if ((grams_[h / 64] >> (h % 64) & 1) == 0)
            return none;
    }
    const size_t pair = size_t(pattern[0]) << 8 | pattern[1];
    size_t lo = bucket_[pair], hi = bucket_[pair + 1];
    if (lo == hi)
        return none;
    // Binary search for where the pattern sorts among the suffixes of its
    // pair, keeping how much of it each end shares: a suffix between two
    // others shares at least the lesser of their common prefixes.
    hi--;
    size_t lcpLo = Lcp(SuffixAt(lo), pattern, 2, length);
    size_t lcpHi = Lcp(SuffixAt(hi), pattern, 2, length);
    while (hi - lo > 1) {
        const size_t mid = lo + (hi - lo) / 2;
        const uint32_t s = SuffixAt(mid);
        const size_t l = Lcp(s, pattern, std::min(lcpLo, lcpHi), length);
        if (l == length)
            return {s, uint32_t(l)};
        const bool suffixBelow = s + l == size_ || old_[s + l] < pattern[l];
        if (suffixBelow) {
            lo = mid;
            lcpLo = l;
        } else {
            hi = mid;
            lcpHi = l;
        }
    }
    if (lcpLo >= lcpHi)
        return {SuffixAt(lo), uint32_t(lcpLo)};
    return {SuffixAt(hi), uint32_t(lcpHi)};
}

size_t SuffixIndex::Bound(const uint8_t* pattern, size_t length, size_t from, size_t to,
                          bool orAbove) const {
    while (from < to) {
        const size_t mid = from + (to - from) / 2;
        const uint32_t s = SuffixAt(mid);
        const size_t l = Lcp(s, pattern, 0, length);
        bool before; // the suffix sorts before the bound
        if (l == length)
            before = orAbove; // equal on the first `length` bytes
        else
            before = s + l == size_ || old_[s + l] < pattern[l];
        if (before)
            from = mid + 1;
        else
            to = mid;
    }
    return from;
}

uint32_t SuffixIndex::LowestOffset(const uint8_t* pattern, size_t length) const {
    const size_t pair = size_t(pattern[0]) << 8 | pattern[1];
    const size_t first = Bound(pattern, length, bucket_[pair], bucket_[pair + 1], false);
    const size_t last = Bound(pattern, length, first, bucket_[pair + 1], true);
    if (first >= last)
        throw std::logic_error("LowestOffset of bytes the old file does not hold");
    // The ends by rank, whole blocks by their minima.
    uint32_t best = 0xFFFFFFFFu;
    size_t at = first;
    while (at < last && at % SmallBlock != 0)
        best = std::min(best, SuffixAt(at++));
    while (at + SmallBlock <= last && at % BigBlock != 0) {
        best = std::min(best, smallMin_[at / SmallBlock]);
        at += SmallBlock;
    }
    while (at + BigBlock <= last) {
        best = std::min(best, bigMin_[at / BigBlock]);
        at += BigBlock;
    }
    while (at + SmallBlock <= last) {
        best = std::min(best, smallMin_[at / SmallBlock]);
        at += SmallBlock;
    }
    while (at < last)
        best = std::min(best, SuffixAt(at++));
    return best;
}
