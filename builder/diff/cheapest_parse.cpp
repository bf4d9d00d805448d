// The cheapest parse of a stretch: a shortest path over the positions of
// the new file, where a literal, an insert header and a copy op each cost
// what they add to the compressed patch data.
//
// Changed executables keep long runs on one diagonal (old offset minus new
// offset), broken by a few changed bytes: a pointer, a length, a date. So a
// copy can begin on any of the diagonals the stretch used last, or on the one
// of the longest match at this position, and a copy that stays near the old
// offsets already used costs less, because the high bytes of its offset
// repeat. A short copy that the old file holds in many places takes the
// lowest of them, so that equal ops repeat and compress to almost nothing.
#include "diff/stretch_parse.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct CostModel {
    uint32_t copyNear = 30 * CostUnits; // a copy on a recent diagonal
    uint32_t copyFar = 52 * CostUnits;  // a copy anywhere else
    uint32_t insertHeader = 6 * CostUnits;
};

const size_t RecentDiagonals = 8;
const size_t FoundDiagonals = 4;
// A match this long is taken, so its diagonal counts as used.
const uint32_t UsedMatchLength = 24;
// Matches shorter than this start no copy: a copy op costs more than the
// literals it saves.
const uint32_t ShortestCopy = 8;
// While the match found one position earlier still has more than this many
// bytes to go, its rest is the match here, and the index is not asked.
const uint32_t InheritLength = 32;
// A copy up to this long takes the lowest old offset holding its bytes.
const uint32_t LowestOffsetLength = 256;

const uint32_t Unreachable = 0x3FFFFFFFu;

enum : uint8_t { FromInsert, FromCopy };

// A diagonal a copy can run on, and the cheapest way to be in the middle of
// one there.
struct Slot {
    int64_t diagonal;
    uint32_t cost;  // Unreachable: no copy on it covers the current position
    uint32_t start; // where that copy began
    uint8_t from;   // what ended just before it began
    bool recent;
};

// Where the cheapest copy that ends at a position began.
struct CopyEnd {
    uint32_t start;
    uint32_t oldStart;
};

// What came before, at a position: bits of one byte, to keep a stretch's
// record small.
enum : uint8_t {
    InsertAfterInsert = 1, // the cheapest insert ending here went on from an insert
    CopyAfterInsert = 2,   // the cheapest copy ending here began after an insert
};

class DiagonalSet {
  public:
    std::vector<Slot> slots;

    void MarkUsed(int64_t diagonal) {
        auto it = std::find(recent_.begin(), recent_.end(), diagonal);
        if (it == recent_.begin() && it != recent_.end())
            return;
        if (it != recent_.end())
            recent_.erase(it);
        recent_.insert(recent_.begin(), diagonal);
        if (recent_.size() > RecentDiagonals)
            recent_.pop_back();
        for (Slot& s : slots)
            s.recent = std::find(recent_.begin(), recent_.end(), s.diagonal) != recent_.end();
        if (Find(diagonal) == nullptr)
            slots.push_back({diagonal, Unreachable, 0, FromCopy, true});
        Trim();
    }

    void AddFound(int64_t diagonal) {
        if (Find(diagonal) != nullptr)
            return;
        slots.push_back({diagonal, Unreachable, 0, FromCopy, false});
        Trim();
    }

  private:
    std::vector<int64_t> recent_;

    Slot* Find(int64_t diagonal) {
        for (Slot& s : slots)
            if (s.diagonal == diagonal)
                return &s;
        return nullptr;
    }

    // Keeps FoundDiagonals found diagonals besides the recent ones: drops
    // one with no open copy first, else the oldest.
    void Trim() {
        size_t found = 0;
        for (const Slot& s : slots)
            found += !s.recent;
        while (found > FoundDiagonals) {
            auto victim = slots.end();
            for (auto it = slots.begin(); it != slots.end(); ++it) {
                if (it->recent)
                    continue;
                if (victim == slots.end())
                    victim = it;
                if (it->cost == Unreachable) {
                    victim = it;
                    break;
                }
            }
            slots.erase(victim);
            found--;
        }
    }
};

} // namespace

void LiteralCosts(const uint8_t* newBytes, size_t newSize, uint32_t cost[256]) {
    uint64_t count[256] = {};
    for (size_t i = 0; i < newSize; i++)
        count[newBytes[i]]++;
    LiteralCostsOfCounts(count, newSize, cost);
}

void LiteralCostsOfCounts(const uint64_t count[256], uint64_t total, uint32_t cost[256]) {
    // bzip2 leaves about four fifths of a byte's order-0 information.
    const double share = 0.8;
    for (int b = 0; b < 256; b++) {
        const double p = double(count[b] ? count[b] : 1) / double(total ? total : 1);
        const double bits = share * -std::log2(p);
        cost[b] = std::max<uint32_t>(1, uint32_t(std::lround(bits * CostUnits)));
    }
}

void ParseStretchCheapest(const StretchInput& in, size_t from, size_t to, OpList& out) {
    const CostModel model;
    const size_t span = to - from;
    // For every position p of the stretch (index p - from): where the
    // cheapest copy ending there began, and what came before each kind of op.
    std::vector<CopyEnd> copyEnd(span + 1);
    std::vector<uint8_t> before(span + 1, 0);

    DiagonalSet diagonals;
    uint32_t costInsert = Unreachable; // the cheapest parse up to here ending in an insert
    uint32_t costCopy = 0;             // ... ending in a copy (or at the stretch's start)
    OldMatch match;
    for (size_t i = from; i < to; i++) {
        if (match.length > InheritLength) {
            match.offset++;
            match.length--;
        } else {
            match = in.index->Longest(in.newBytes + i, to - i);
        }
        if (match.length >= ShortestCopy) {
            const int64_t diagonal = int64_t(match.offset) - int64_t(i);
            if (match.length >= UsedMatchLength)
                diagonals.MarkUsed(diagonal);
            else
                diagonals.AddFound(diagonal);
        }

        const uint8_t byte = in.newBytes[i];
        const uint32_t literal = in.literalCost[byte];
        const bool baseIsInsert = costInsert < costCopy;
        const uint32_t base = baseIsInsert ? costInsert : costCopy;
        const uint8_t baseFrom = baseIsInsert ? FromInsert : FromCopy;

        const uint32_t goOn = costInsert + literal;
        const uint32_t begin = costCopy + model.insertHeader + literal;
        uint8_t record = goOn <= begin ? InsertAfterInsert : 0;
        costInsert = std::min(std::min(goOn, begin), Unreachable);

        uint32_t bestCopy = Unreachable;
        CopyEnd best{};
        uint8_t bestFrom = FromCopy;
        for (Slot& s : diagonals.slots) {
            const int64_t oldAt = int64_t(i) + s.diagonal;
            if (oldAt < 0 || uint64_t(oldAt) >= in.oldSize || in.oldBytes[oldAt] != byte) {
                s.cost = Unreachable;
                continue;
            }
            const uint32_t open = base + (s.recent ? model.copyNear : model.copyFar);
            if (open < s.cost) {
                s.cost = open;
                s.start = uint32_t(i);
                s.from = baseFrom;
            }
            if (s.cost < bestCopy) {
                bestCopy = s.cost;
                best = {s.start, uint32_t(int64_t(s.start) + s.diagonal)};
                bestFrom = s.from;
            }
        }
        copyEnd[i + 1 - from] = best;
        before[i + 1 - from] = record | (bestFrom == FromInsert ? CopyAfterInsert : 0);
        costCopy = bestCopy;
    }

    // Walk back from the end along the choices, then emit in order.
    std::vector<MatchOp> backwards;
    size_t at = to;
    uint8_t state = costInsert < costCopy ? FromInsert : FromCopy;
    while (at > from) {
        if (state == FromCopy) {
            const CopyEnd& c = copyEnd[at - from];
            uint32_t oldStart = c.oldStart;
            const size_t length = at - c.start;
            if (length <= LowestOffsetLength && length >= 2 &&
                oldStart + length <= in.index->Size())
                oldStart = in.index->LowestOffset(in.newBytes + c.start, length);
            backwards.push_back({MatchOp::Copy, uint32_t(length), oldStart});
            state = (before[at - from] & CopyAfterInsert) ? FromInsert : FromCopy;
            at = c.start;
        } else {
            const size_t end = at;
            while (at > from && state == FromInsert) {
                state = (before[at - from] & InsertAfterInsert) ? FromInsert : FromCopy;
                at--;
            }
            backwards.push_back({MatchOp::Insert, uint32_t(end - at), uint32_t(at)});
        }
    }
    for (auto it = backwards.rbegin(); it != backwards.rend(); ++it) {
        if (it->kind == MatchOp::Copy)
            out.Copy(it->offset, it->length);
        else
            out.Insert(it->offset, size_t(it->offset) + it->length);
    }
}
