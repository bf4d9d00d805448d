#include "diff/windowed_match.h"

#include "diff/op_list.h"
#include "diff/parallel_for.h"
#include "diff/stretch_parse.h"
#include "diff/suffix_index.h"

#include <algorithm>
#include <map>
#include <stdexcept>

namespace {

// The rolling hash of the anchors: each byte shifts the hash left one bit
// and adds its own random word, so the hash depends on the last 64 bytes.
struct GearTable {
    uint64_t word[256] = {};
    GearTable() {
        uint64_t x = 0x9E3779B97F4A7C15ull;
        for (uint64_t& w : word) { // splitmix64: fixed, so builds repeat
            x += 0x9E3779B97F4A7C15ull;
            uint64_t z = x;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            w = z ^ (z >> 31);
        }
    }
};
const GearTable Gear;
const uint64_t HashedBytes = 64;

// One anchor every `spacing` bytes or so, never two closer than a quarter of
// it, so that a run of one value does not make an anchor of every byte.
size_t AnchorSpacing(size_t windowBytes) {
    size_t spacing = 64;
    while (spacing < 4096 && spacing * 64 < windowBytes)
        spacing *= 2;
    return spacing;
}

bool IsAnchor(uint64_t hash, size_t spacing) {
    return (hash >> (64 - __builtin_ctzll(spacing))) == 0;
}

// An old file's anchor whose hash many places share lies in repeated bytes
// and says nothing about where the window belongs.
const size_t MostAnchorsOfOneHash = 8;

// Where the copies of a window ran: their old offset minus their new one,
// grouped in spans of the margin, weighed by the bytes they copy.
class Diagonals {
  public:
    explicit Diagonals(uint64_t margin) : span_(int64_t(std::max<uint64_t>(margin, 1))) {}
    void Add(int64_t diagonal, uint64_t weight, uint64_t oldAt) {
        Group& g = groups_[diagonal >= 0 ? diagonal / span_ : (diagonal + 1) / span_ - 1];
        if (g.weight == 0)
            g.oldFrom = g.oldTo = oldAt;
        g.weight += weight;
        g.last = diagonal;
        g.oldFrom = std::min(g.oldFrom, oldAt);
        g.oldTo = std::max(g.oldTo, oldAt);
    }
    struct Group {
        uint64_t weight = 0;
        int64_t last = 0;
        uint64_t oldFrom = 0, oldTo = 0;
    };
    // Heaviest first; among equals the lower diagonals.
    std::vector<Group> ByWeight() const {
        std::vector<Group> out;
        for (const auto& [key, group] : groups_)
            out.push_back(group);
        std::stable_sort(out.begin(), out.end(),
                         [](const Group& a, const Group& b) { return a.weight > b.weight; });
        return out;
    }

  private:
    int64_t span_;
    std::map<int64_t, Group> groups_;
};

struct Range {
    uint64_t from, to;
};

// The old ranges of one window, read one after another into one buffer.
struct OldPieces {
    struct Piece {
        uint64_t bufferAt, oldAt, size;
    };
    std::vector<Piece> pieces;

    // Ranges clipped to the old file, joined where they touch.
    void Lay(std::vector<Range> ranges, uint64_t oldSize) {
        for (Range& r : ranges)
            r = {std::min(r.from, oldSize), std::min(r.to, oldSize)};
        std::sort(ranges.begin(), ranges.end(),
                  [](const Range& a, const Range& b) { return a.from < b.from; });
        pieces.clear();
        uint64_t at = 0;
        for (const Range& r : ranges) {
            if (r.to <= r.from)
                continue;
            if (!pieces.empty() && r.from <= pieces.back().oldAt + pieces.back().size) {
                Piece& p = pieces.back();
                const uint64_t end = std::max(p.oldAt + p.size, r.to);
                at += end - (p.oldAt + p.size);
                p.size = end - p.oldAt;
                continue;
            }
            pieces.push_back({at, r.from, r.to - r.from});
            at += r.to - r.from;
        }
    }
    uint64_t Size() const {
        return pieces.empty() ? 0 : pieces.back().bufferAt + pieces.back().size;
    }
    const Piece& Holding(uint64_t bufferAt) const {
        auto it = std::upper_bound(pieces.begin(), pieces.end(), bufferAt,
                                   [](uint64_t at, const Piece& p) { return at < p.bufferAt; });
        return *(it - 1);
    }
};

// The ops of the whole file as windows hand them over, joined across the
// windows' ends as OpList joins stretches.
struct PatchOpsOut {
    std::vector<PatchOp> ops;
    uint64_t bytes = 0; // as written in the patch data

    void Copy(uint64_t oldAt, uint64_t length) {
        if (!ops.empty() && ops.back().kind == PatchOp::Copy &&
            uint64_t(ops.back().offset) + ops.back().length == oldAt) {
            ops.back().length += uint32_t(length);
            return;
        }
        ops.push_back(PatchOp::CopyOf(uint32_t(length), uint32_t(oldAt)));
        bytes += 9;
    }
    void Insert(const uint8_t* from, size_t size) {
        if (ops.empty() || ops.back().kind != PatchOp::Insert) {
            ops.push_back(PatchOp::InsertOf({}));
            bytes += 5;
        }
        ops.back().bytes.insert(ops.back().bytes.end(), from, from + size);
        bytes += size;
    }
};

// The difference body of the whole file as windows hand their steps over:
// seeks made absolute in the old file, a copy that goes on where the last
// one ended joined to it. Given up, and its memory freed, once it would take
// more than `largest` bytes.
class DiffBodyOut {
  public:
    DiffBodyOut(uint64_t newSize, uint64_t largest) : largest_(largest) {
        // Every new byte is a difference or a literal: a file that alone
        // does not fit is not encoded at all.
        abandoned_ = DiffBodyHeaderSize + newSize > largest_;
        if (abandoned_)
            return;
        // Room for the whole body in the differences, which the body is then
        // written over, and for every byte as a literal: address space only,
        // where growing by doubling would hold two blocks of the file's size.
        differences_.reserve(size_t(newSize + newSize / 4 + 64));
        literals_.reserve(size_t(newSize));
    }
    bool Abandoned() const { return abandoned_; }

    void Copy(uint64_t oldAt, uint32_t length, const uint8_t* differences) {
        if (length == 0 || abandoned_)
            return;
        // A seek past what the field holds is made of steps that copy
        // nothing, each landing between the two ends, inside the old file.
        int64_t seek = int64_t(oldAt) - int64_t(copyEnd_);
        const int64_t most = (int64_t(1) << 31) - 1;
        while (seek > most || seek < -most) {
            const int64_t part = seek > 0 ? most : -most;
            Step(part, 0);
            seek -= part;
        }
        if (seek == 0 && !steps_.empty() && steps_.back().literalLength == 0 &&
            uint64_t(steps_.back().copyLength) + length <= 0xFFFFFFFFu)
            steps_.back().copyLength += length;
        else
            Step(seek, length);
        differences_.insert(differences_.end(), differences, differences + length);
        copyEnd_ = oldAt + length;
        Check();
    }
    void Literal(const uint8_t* bytes, size_t size) {
        if (size == 0 || abandoned_)
            return;
        if (steps_.empty() || uint64_t(steps_.back().literalLength) + size > 0xFFFFFFFFu)
            Step(0, 0);
        steps_.back().literalLength += uint32_t(size);
        literals_.insert(literals_.end(), bytes, bytes + size);
        Check();
    }
    std::vector<uint8_t> Finish() {
        if (abandoned_)
            return {};
        return WriteDiffBodyOver(steps_, std::move(differences_), literals_);
    }

  private:
    uint64_t Given() const {
        return DiffBodyHeaderSize + 12 * uint64_t(steps_.size()) + differences_.size() +
               literals_.size();
    }
    void Step(int64_t seek, uint32_t copy) {
        DiffStep step;
        step.seek = seek;
        step.copyLength = copy;
        steps_.push_back(step);
    }
    void Check() {
        if (Given() <= largest_)
            return;
        abandoned_ = true;
        std::vector<DiffStep>().swap(steps_);
        std::vector<uint8_t>().swap(differences_);
        std::vector<uint8_t>().swap(literals_);
    }

    const uint64_t largest_;
    bool abandoned_ = false;
    uint64_t copyEnd_ = 0;
    std::vector<DiffStep> steps_;
    std::vector<uint8_t> differences_, literals_;
};

// The new bytes of a window are encoded in parts of this size, side by side,
// each from a fresh alignment: fixed, so the body does not depend on the
// threads. On an exe of 31 MiB, parts of this size in windows of 4 and 8 MiB
// made a body within a quarter of a percent of the whole file's.
const size_t DiffPartBytes = size_t(4) << 20;

class WindowMatcher {
  public:
    WindowMatcher(const WindowedPair& pair, const OldAnchors& anchors,
                  const uint32_t literalCost[256], const MatchSettings& settings,
                  DiffBodyOut* body = nullptr, const PartsCost* costOf = nullptr)
        : pair_(pair), anchors_(anchors), literalCost_(literalCost), settings_(settings),
          window_(std::max<size_t>(settings.windowBytes, 16)), margin_(window_ / 4), body_(body),
          costOf_(costOf) {}

    std::vector<PatchOp> Run() {
        ThreadBudget ownBudget(settings_.threads);
        ThreadBudget& budget = settings_.budget ? *settings_.budget : ownBudget;
        if (body_ && body_->Abandoned())
            body_ = nullptr;
        for (uint64_t from = 0; from < pair_.newSize; from += window_) {
            MatchWindow(from, std::min<uint64_t>(pair_.newSize, from + window_), budget);
            if (body_ && body_->Abandoned())
                body_ = nullptr;
        }
        if (out_.bytes > 5 + pair_.newSize) {
            // A recipe larger than the file itself is worth less than the
            // file: one insert carries it.
            out_ = PatchOpsOut();
            std::vector<uint8_t> whole(size_t(pair_.newSize));
            pair_.readNew(0, whole.size(), whole.data());
            out_.Insert(whole.data(), whole.size());
        }
        return std::move(out_.ops);
    }

  private:
    // The old ranges for new bytes [from, to): around the diagonal the last
    // window ran on, and around the old places that this window's anchors
    // point at, the most pointed first, within room for twice the first.
    std::vector<Range> RangesFor(uint64_t from, uint64_t to) {
        const int64_t start = int64_t(from) + drift_ - int64_t(margin_);
        const uint64_t span = (to - from) + 2 * margin_;
        const uint64_t lo = uint64_t(
            std::clamp<int64_t>(start, 0, int64_t(pair_.oldSize - std::min(span, pair_.oldSize))));
        std::vector<Range> ranges = {{lo, lo + span}};

        Diagonals pointed(margin_);
        uint64_t hash = 0, lastAnchor = 0;
        const size_t spacing = anchors_.Spacing();
        for (size_t i = 0; i < newBuffer_.size(); i++) {
            hash = (hash << 1) + Gear.word[newBuffer_[i]];
            if (i + 1 < HashedBytes || !IsAnchor(hash, spacing) ||
                (lastAnchor != 0 && i + 1 - lastAnchor < spacing / 4))
                continue;
            lastAnchor = i + 1;
            const auto [first, last] = anchors_.Find(hash);
            if (first == last || size_t(last - first) > MostAnchorsOfOneHash)
                continue;
            for (const OldAnchors::Anchor* a = first; a != last; a++)
                pointed.Add(int64_t(a->offset) - int64_t(from + i + 1), 1, a->offset);
        }
        const uint64_t room = 2 * span;
        uint64_t used = span;
        const uint64_t pad = 4 * spacing + HashedBytes;
        for (const Diagonals::Group& g : pointed.ByWeight()) {
            const Range r = {g.oldFrom > pad ? g.oldFrom - pad : 0, g.oldTo + pad};
            if ((r.from >= lo && r.to <= lo + span) || used + (r.to - r.from) > room)
                continue;
            used += r.to - r.from;
            ranges.push_back(r);
        }
        return ranges;
    }

    void MatchWindow(uint64_t from, uint64_t to, ThreadBudget& budget) {
        newBuffer_.resize(size_t(to - from));
        pair_.readNew(from, newBuffer_.size(), newBuffer_.data());
        OldPieces old;
        old.Lay(RangesFor(from, to), pair_.oldSize);
        oldBuffer_.resize(size_t(old.Size()));
        for (const OldPieces::Piece& p : old.pieces)
            pair_.readOld(p.oldAt, size_t(p.size), oldBuffer_.data() + p.bufferAt);
        if (oldBuffer_.size() < 2 || newBuffer_.size() < 2) {
            out_.Insert(newBuffer_.data(), newBuffer_.size());
            if (body_)
                body_->Literal(newBuffer_.data(), newBuffer_.size());
            return;
        }

        const size_t stretch = std::min(StretchBytes, window_);
        const size_t stretches = (newBuffer_.size() + stretch - 1) / stretch;
        std::vector<std::vector<MatchOp>> parts(stretches);
        {
            const SuffixIndex index(oldBuffer_.data(), oldBuffer_.size());
            const StretchInput input = {
                oldBuffer_.data(), oldBuffer_.size(), newBuffer_.data(), newBuffer_.size(), &index,
                literalCost_};
            auto parse =
                settings_.mode == MatchMode::Greedy ? ParseStretchGreedy : ParseStretchCheapest;
            ParallelFor(stretches, budget, [&](size_t k) {
                OpList part;
                parse(input, k * stretch, std::min(newBuffer_.size(), (k + 1) * stretch), part);
                parts[k] = std::move(part.ops);
            });
            if (body_)
                EncodeDiffBody(index, old, budget);
        }
        OpList window;
        for (const std::vector<MatchOp>& part : parts)
            window.Append(part);

        Diagonals ran(margin_);
        uint64_t newAt = from;
        for (const MatchOp& op : window.ops) {
            if (op.kind == MatchOp::Insert) {
                out_.Insert(newBuffer_.data() + op.offset, op.length);
            } else {
                // A copy that runs over the end of one old range into the
                // next is two copies: the ranges lie apart in the old file.
                uint64_t at = op.offset, left = op.length;
                while (left > 0) {
                    const OldPieces::Piece& p = old.Holding(at);
                    const uint64_t n = std::min(left, p.bufferAt + p.size - at);
                    const uint64_t oldAt = p.oldAt + (at - p.bufferAt);
                    out_.Copy(oldAt, n);
                    ran.Add(int64_t(oldAt) - int64_t(newAt), n, oldAt);
                    at += n;
                    left -= n;
                    newAt += n;
                }
                continue;
            }
            newAt += op.length;
        }
        const std::vector<Diagonals::Group> groups = ran.ByWeight();
        if (!groups.empty())
            drift_ = groups.front().last;
    }

    // The window's steps of the difference body, handed to body_ with their
    // old offsets made absolute: a copy that runs from one old range into
    // the next is cut there, as the ops' copies are.
    void EncodeDiffBody(const SuffixIndex& index, const OldPieces& old, ThreadBudget& budget) {
        if (betterBy_ == 0)
            betterBy_ = costOf_ ? ChooseFreshMatchMargin(oldBuffer_.data(), oldBuffer_.size(),
                                                         newBuffer_.data(), newBuffer_.size(),
                                                         index, *costOf_)
                                : FreshMatchMargins[0];
        const size_t count = (newBuffer_.size() + DiffPartBytes - 1) / DiffPartBytes;
        std::vector<DiffBodyParts> parts(count);
        ParallelFor(count, budget, [&](size_t k) {
            const size_t at = k * DiffPartBytes;
            parts[k] =
                MatchDiffBody(oldBuffer_.data(), oldBuffer_.size(), newBuffer_.data() + at,
                              std::min(DiffPartBytes, newBuffer_.size() - at), index, betterBy_);
        });
        for (DiffBodyParts& part : parts) {
            uint64_t at = 0; // where the last copy ended in the window's old bytes
            const uint8_t* difference = part.differences.data();
            const uint8_t* literal = part.literals.data();
            for (const DiffStep& step : part.steps) {
                at = uint64_t(int64_t(at) + step.seek);
                for (uint64_t left = step.copyLength; left > 0;) {
                    const OldPieces::Piece& p = old.Holding(at);
                    const uint64_t n = std::min(left, p.bufferAt + p.size - at);
                    body_->Copy(p.oldAt + (at - p.bufferAt), uint32_t(n), difference);
                    difference += n;
                    at += n;
                    left -= n;
                }
                body_->Literal(literal, step.literalLength);
                literal += step.literalLength;
            }
            std::vector<DiffStep>().swap(part.steps); // each part's memory goes as it is taken
            std::vector<uint8_t>().swap(part.differences);
            std::vector<uint8_t>().swap(part.literals);
        }
    }

    const WindowedPair& pair_;
    const OldAnchors& anchors_;
    const uint32_t* literalCost_;
    const MatchSettings& settings_;
    const size_t window_;
    const uint64_t margin_;
    DiffBodyOut* body_;
    const PartsCost* costOf_;
    int64_t betterBy_ = 0; // the difference body's fresh match margin, chosen on the first window
    int64_t drift_ = 0;    // old offset minus new offset where the last window mostly copied
    std::vector<uint8_t> oldBuffer_, newBuffer_;
    PatchOpsOut out_;
};

} // namespace

bool IsWindowed(uint64_t oldSize, uint64_t newSize, const MatchSettings& settings) {
    return std::max(oldSize, newSize) >= settings.windowedFrom;
}

OldAnchors::OldAnchors(const MatchSettings& settings)
    : spacing_(AnchorSpacing(std::max<size_t>(settings.windowBytes, 16))) {}

void OldAnchors::Feed(const uint8_t* bytes, size_t size) {
    for (size_t i = 0; i < size; i++) {
        hash_ = (hash_ << 1) + Gear.word[bytes[i]];
        fed_++;
        if (fed_ < HashedBytes || !IsAnchor(hash_, spacing_) ||
            (lastAnchor_ != 0 && fed_ - lastAnchor_ < spacing_ / 4))
            continue;
        lastAnchor_ = fed_;
        anchors_.push_back({hash_, uint32_t(fed_)});
    }
}

void OldAnchors::Finish() {
    std::sort(anchors_.begin(), anchors_.end(), [](const Anchor& a, const Anchor& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.offset < b.offset;
    });
    anchors_.shrink_to_fit();
}

std::pair<const OldAnchors::Anchor*, const OldAnchors::Anchor*>
OldAnchors::Find(uint64_t hash) const {
    const auto range =
        std::equal_range(anchors_.begin(), anchors_.end(), Anchor{hash, 0},
                         [](const Anchor& a, const Anchor& b) { return a.hash < b.hash; });
    return {anchors_.data() + (range.first - anchors_.begin()),
            anchors_.data() + (range.second - anchors_.begin())};
}

std::vector<PatchOp> MatchWindows(const WindowedPair& pair, const OldAnchors& anchors,
                                  const uint32_t literalCost[256], const MatchSettings& settings) {
    if (pair.oldSize >> 32 != 0 || pair.newSize >> 32 != 0)
        throw std::length_error("a file of 4 GiB or more cannot be patched");
    return WindowMatcher(pair, anchors, literalCost, settings).Run();
}

WindowedBodies MatchWindowsWithDiffBody(const WindowedPair& pair, const OldAnchors& anchors,
                                        const uint32_t literalCost[256],
                                        const MatchSettings& settings, uint64_t largestBody,
                                        const PartsCost& costOf) {
    if (pair.oldSize >> 32 != 0 || pair.newSize >> 32 != 0)
        throw std::length_error("a file of 4 GiB or more cannot be patched");
    DiffBodyOut body(pair.newSize, largestBody);
    WindowedBodies out;
    out.ops = WindowMatcher(pair, anchors, literalCost, settings, &body, &costOf).Run();
    out.diffBody = body.Finish();
    return out;
}
