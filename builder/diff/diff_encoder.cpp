#include "diff/diff_encoder.h"

#include <algorithm>

namespace {

class Encoder {
  public:
    Encoder(const uint8_t* old, size_t oldSize, const uint8_t* now, size_t newSize,
            const SuffixIndex& index, int64_t betterBy)
        : old_(old), oldSize_(int64_t(oldSize)), new_(now), newSize_(int64_t(newSize)),
          index_(index), betterBy_(betterBy) {}

    DiffBodyParts Run() {
        // Each new byte becomes a difference or a literal. Room for the whole
        // file in both costs only address space (pages never written are not
        // resident), where growing by doubling would hold the old and the new
        // buffer at once, beside the index, at the peak of the build.
        parts_.differences.reserve(size_t(newSize_));
        parts_.literals.reserve(size_t(newSize_));
        int64_t scan = 0, length = 0, pos = 0;
        int64_t lastScan = 0, lastPos = 0, lastOffset = 0;
        while (scan < newSize_) {
            // Looks for the next place where a fresh match beats going on
            // with the old alignment (old = new + lastOffset), counting how
            // many bytes that alignment matches over the fresh match's span.
            int64_t oldScore = 0;
            int64_t scored = scan += length;
            for (; scan < newSize_; scan++) {
                const OldMatch m = index_.Longest(new_ + scan, size_t(newSize_ - scan));
                length = m.length;
                pos = m.offset;
                for (; scored < scan + length; scored++)
                    oldScore += AlignedEqual(scored, lastOffset);
                if ((length == oldScore && length != 0) || length > oldScore + betterBy_)
                    break;
                oldScore -= AlignedEqual(scan, lastOffset);
            }
            if (length == oldScore && scan != newSize_)
                continue;
            // The copy of the previous alignment runs forward from lastScan
            // as far as it matches more than half its bytes; the new match
            // reaches back from scan the same way; where the two meet the
            // split that matches most wins.
            int64_t forward = 0;
            for (int64_t i = 0, s = 0, best = 0; lastScan + i < scan && lastPos + i < oldSize_;) {
                s += old_[lastPos + i] == new_[lastScan + i];
                i++;
                if (s * 2 - i > best * 2 - forward) {
                    best = s;
                    forward = i;
                }
            }
            int64_t back = 0;
            if (scan < newSize_) {
                for (int64_t i = 1, s = 0, best = 0; scan >= lastScan + i && pos >= i; i++) {
                    s += old_[pos - i] == new_[scan - i];
                    if (s * 2 - i > best * 2 - back) {
                        best = s;
                        back = i;
                    }
                }
            }
            if (lastScan + forward > scan - back) {
                const int64_t overlap = lastScan + forward - (scan - back);
                int64_t s = 0, best = 0, keep = 0;
                for (int64_t i = 0; i < overlap; i++) {
                    s += new_[lastScan + forward - overlap + i] ==
                         old_[lastPos + forward - overlap + i];
                    s -= new_[scan - back + i] == old_[pos - back + i];
                    if (s > best) {
                        best = s;
                        keep = i + 1;
                    }
                }
                forward += keep - overlap;
                back -= keep;
            }
            AddStep(lastScan, lastPos, forward, scan - back);
            lastScan = scan - back;
            lastPos = pos - back;
            lastOffset = pos - scan;
        }
        return std::move(parts_);
    }

  private:
    int AlignedEqual(int64_t at, int64_t offset) const {
        const int64_t o = at + offset;
        return o >= 0 && o < oldSize_ && old_[o] == new_[at];
    }

    // A copy of length bytes of new from newAt against old from oldAt, then
    // literals up to literalEnd.
    void AddStep(int64_t newAt, int64_t oldAt, int64_t length, int64_t literalEnd) {
        DiffStep step;
        step.seek = oldAt - copyEnd_;
        step.copyLength = uint32_t(length);
        step.literalLength = uint32_t(literalEnd - (newAt + length));
        for (int64_t i = 0; i < length; i++)
            parts_.differences.push_back(uint8_t(new_[newAt + i] - old_[oldAt + i]));
        parts_.literals.insert(parts_.literals.end(), new_ + newAt + length, new_ + literalEnd);
        copyEnd_ = oldAt + length;
        parts_.steps.push_back(step);
    }

    const uint8_t* old_;
    int64_t oldSize_;
    const uint8_t* new_;
    int64_t newSize_;
    const SuffixIndex& index_;
    const int64_t betterBy_;
    DiffBodyParts parts_;
    int64_t copyEnd_ = 0;
};

// Appends more to parts, as the next stretch of one sample.
void AppendParts(DiffBodyParts& parts, DiffBodyParts more) {
    parts.steps.insert(parts.steps.end(), more.steps.begin(), more.steps.end());
    parts.differences.insert(parts.differences.end(), more.differences.begin(),
                             more.differences.end());
    parts.literals.insert(parts.literals.end(), more.literals.begin(), more.literals.end());
}

} // namespace

DiffBodyParts MatchDiffBody(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                            size_t newSize, const SuffixIndex& index, int64_t betterBy) {
    return Encoder(oldBytes, oldSize, newBytes, newSize, index, betterBy).Run();
}

int64_t ChooseFreshMatchMargin(const uint8_t* oldBytes, size_t oldSize, const uint8_t* newBytes,
                               size_t newSize, const SuffixIndex& index, const PartsCost& costOf) {
    const int64_t first = FreshMatchMargins[0], second = FreshMatchMargins[1];
    if (std::find(newBytes, newBytes + newSize, uint8_t(0)) == newBytes + newSize)
        return first;
    // The sample: the first megabyte of every eight, each parsed from a
    // fresh alignment. Shorter stretches misjudge: the parse at 8 gains where
    // it holds an alignment over hundreds of kilobytes, which a stretch of
    // 64 KB cuts off. A file of a megabyte or less is its own sample.
    const size_t stretch = 1 << 20, every = 8;
    const auto sampleAt = [&](int64_t margin) {
        DiffBodyParts sample;
        if (newSize <= stretch)
            return MatchDiffBody(oldBytes, oldSize, newBytes, newSize, index, margin);
        for (size_t at = 0; at < newSize; at += stretch * every)
            AppendParts(sample, MatchDiffBody(oldBytes, oldSize, newBytes + at,
                                              std::min(stretch, newSize - at), index, margin));
        return sample;
    };
    // The second must save more than one part in 256 of the sample: a sample
    // weighs the file to within about a third of a percent (on a Go exe the
    // second saved 0.27% of its sample and added 0.17% to the file).
    const size_t firstCost = costOf(sampleAt(first));
    return costOf(sampleAt(second)) * 256 < firstCost * 255 ? second : first;
}

std::vector<uint8_t> EncodeDiffBody(const uint8_t* oldBytes, size_t oldSize,
                                    const uint8_t* newBytes, size_t newSize,
                                    const SuffixIndex& index) {
    const DiffBodyParts parts =
        MatchDiffBody(oldBytes, oldSize, newBytes, newSize, index, FreshMatchMargins[0]);
    return WriteDiffBody(parts.steps, parts.differences, parts.literals);
}
