// The sorted suffixes of an old file, to find where a stretch of a new file
// already stands in it: the longest match at a position, and the lowest
// offset that holds a given run of bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

struct OldMatch {
    uint32_t offset = 0;
    uint32_t length = 0; // 0: not even two bytes match
};

class SuffixIndex {
  public:
    // Sorts the suffixes of old[0, size). Only the first IndexedBytes are
    // indexed: a longer old file is matched against its beginning.
    SuffixIndex(const uint8_t* old, size_t size);

    // The longest prefix of pattern[0, length) that the old file holds, at
    // one of its offsets. Matches shorter than ShortestMatch bytes may not be
    // reported: a copy op of 9 bytes seldom pays for fewer, and most of the
    // positions of a changed region are passed over without a search.
    OldMatch Longest(const uint8_t* pattern, size_t length) const;
    static constexpr size_t ShortestMatch = 8;
    // The lowest offset at which the old file holds pattern[0, length), which
    // it must hold somewhere; length at least 2.
    uint32_t LowestOffset(const uint8_t* pattern, size_t length) const;

    size_t Size() const { return size_; }
    static constexpr size_t IndexedBytes = 0x7FFFFFFF;
    // The bytes each sorted suffix takes: three while offsets fit in 24
    // bits, which leaves a quarter of the index unused otherwise.
    size_t RankBytes() const { return rankBytes_; }

    SuffixIndex(const SuffixIndex&) = delete;
    SuffixIndex& operator=(const SuffixIndex&) = delete;

  private:
    // The first suffix rank in [from, to) whose first `length` bytes are not
    // below pattern's (orAbove false) or are above them (orAbove true).
    size_t Bound(const uint8_t* pattern, size_t length, size_t from, size_t to, bool orAbove) const;
    size_t Lcp(uint32_t suffix, const uint8_t* pattern, size_t from, size_t length) const;

    // The offset of the suffix at rank r, read from its RankBytes bytes.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "ranks are stored little-endian");
    uint32_t SuffixAt(size_t rank) const {
        uint32_t offset;
        std::memcpy(&offset, suffixes_.get() + rank * rankBytes_, 4);
        return offset & rankMask_;
    }
    uint32_t MinOfRanks(size_t from, size_t to) const;
    std::vector<uint32_t> BlockMinima(size_t block) const;

    struct FreeBytes {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    const uint8_t* old_;
    size_t size_;
    // The offsets of the suffixes in sorted order, rankBytes_ bytes each,
    // little-endian, and padded so that every rank can be read as 4 bytes.
    std::unique_ptr<uint8_t, FreeBytes> suffixes_;
    size_t rankBytes_ = 4;
    uint32_t rankMask_ = 0xFFFFFFFFu;
    // bucket_[x]: the first rank whose suffix starts with the two bytes x
    // (high byte first); narrows every search to one pair of first bytes.
    std::vector<uint32_t> bucket_;
    // One bit for each hash of ShortestMatch bytes that the old file holds:
    // a clear bit says no match that long exists, without a search.
    std::vector<uint64_t> grams_;
    int gramBits_ = 0;
    size_t GramHash(const uint8_t* p) const;
    // The lowest offset of each run of SmallBlock and BigBlock ranks.
    std::vector<uint32_t> smallMin_, bigMin_;
};
