// Matching a pair of files too large to hold in memory: the new file is cut
// into windows of MatchSettings::windowBytes, and each is matched against a
// few ranges of the old file, read into memory and sorted for that window
// alone:
//   - the range around where the previous window's copies ran, a quarter
//     window more on each side, which follows bytes inserted and removed
//     along the file;
//   - the ranges that anchors point at: places picked by the content alone
//     (a rolling hash of the last 64 bytes with its high bits clear), listed
//     for the whole old file before matching, and looked up at the anchors
//     of the window. They find a block that moved far, or the place where the
//     files line up again after a long insert or a long cut.
// The memory is that of one window, whatever the size of the files. Copy
// offsets are absolute in the old file. The ops depend only on the two files
// and the window size, never on the threads.
//
// Where asked, the same windows also give a difference body: the diff
// encoder runs over each window's new bytes against its old ranges, with the
// same sorted suffixes, and the steps it finds are joined into one body with
// absolute seeks. Its difference and literal sections hold a byte for every
// byte of the new file, the one thing held for the whole file.
#pragma once
#include "diff/diff_encoder.h"
#include "diff/matcher.h"
#include "format/patch_writer.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// Whether a pair of these sizes is matched window by window.
bool IsWindowed(uint64_t oldSize, uint64_t newSize, const MatchSettings& settings);

// The anchors of the old file, fed its bytes in order, in pieces of any size.
class OldAnchors {
  public:
    explicit OldAnchors(const MatchSettings& settings);
    void Feed(const uint8_t* bytes, size_t size);
    // Sorts what was fed; call once, before Find.
    void Finish();

    struct Anchor {
        uint64_t hash;
        uint32_t offset; // where the hashed bytes end in the old file
    };
    // The anchors with this hash (a range of the sorted list).
    std::pair<const Anchor*, const Anchor*> Find(uint64_t hash) const;
    size_t Spacing() const { return spacing_; }

  private:
    size_t spacing_;
    uint64_t hash_ = 0;
    uint64_t fed_ = 0;
    uint64_t lastAnchor_ = 0;
    std::vector<Anchor> anchors_;
};

// Reads size bytes at offset of a file into `into`; throws on failure.
using ReadRange = std::function<void(uint64_t offset, size_t size, uint8_t* into)>;

struct WindowedPair {
    uint64_t oldSize = 0;
    uint64_t newSize = 0;
    ReadRange readOld, readNew;
};

// The ops that turn the old file into the new one, found window by window.
// literalCost as LiteralCosts gives it for the whole new file. Both sizes
// below 4 GiB. Where the ops would take more bytes than the new file, one
// insert of it.
std::vector<PatchOp> MatchWindows(const WindowedPair& pair, const OldAnchors& anchors,
                                  const uint32_t literalCost[256], const MatchSettings& settings);

// What the windows give when a difference body is asked for too.
struct WindowedBodies {
    std::vector<PatchOp> ops;
    // The difference body (format/diff_body.h); empty where it would take
    // more than the largest body asked for.
    std::vector<uint8_t> diffBody;
};

// The ops as MatchWindows finds them, and the difference body of at most
// largestBody bytes. Its fresh match margin is chosen by costOf on the first
// window, as ChooseFreshMatchMargin chooses it for a whole file.
WindowedBodies MatchWindowsWithDiffBody(const WindowedPair& pair, const OldAnchors& anchors,
                                        const uint32_t literalCost[256],
                                        const MatchSettings& settings, uint64_t largestBody,
                                        const PartsCost& costOf);
