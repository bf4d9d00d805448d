// Pairs matched window by window with windows of a few KiB, so that every
// case crosses many windows: the ops, serialized as the patch data holds
// them and replayed with the applier's reader, rebuild the new bytes, and
// copies still reach what lies far from the window (a moved block, the rest
// of a file after a long insert or a long cut).
#include <gtest/gtest.h>
#include "diff_data.h"
#include "diff/stretch_parse.h"
#include "diff/windowed_match.h"
#include "format/crc32.h"
#include "format/diff_body.h"
#include "format/patch_data.h"
#include "format/patch_writer.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using diff_data::EditedCopy;
using diff_data::MostFreshBytes;
using diff_data::RandomBytes;

const size_t Window = 4096;

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

Bytes Slice(const Bytes& b, size_t from, size_t to) {
    return Bytes(b.begin() + from, b.begin() + to);
}

MatchSettings Windowed(unsigned threads = 0) {
    MatchSettings s;
    s.threads = threads;
    s.windowedFrom = 0;
    s.windowBytes = Window;
    return s;
}

// The windowed match of a pair held in memory, read back a range at a time
// as the files are read; with the difference body when largestBody is given.
WindowedBodies MatchBoth(const Bytes& oldBytes, const Bytes& newBytes,
                         const MatchSettings& settings, uint64_t largestBody) {
    OldAnchors anchors(settings);
    // fed in uneven pieces, as a file is read
    for (size_t at = 0; at < oldBytes.size(); at += 1000)
        anchors.Feed(oldBytes.data() + at, std::min<size_t>(1000, oldBytes.size() - at));
    anchors.Finish();
    uint32_t literalCost[256];
    LiteralCosts(newBytes.data(), newBytes.size(), literalCost);
    WindowedPair pair;
    pair.oldSize = oldBytes.size();
    pair.newSize = newBytes.size();
    const auto reader = [](const Bytes& b) {
        return [&b](uint64_t offset, size_t size, uint8_t* into) {
            ASSERT_LE(offset + size, b.size());
            std::memcpy(into, b.data() + offset, size);
        };
    };
    pair.readOld = reader(oldBytes);
    pair.readNew = reader(newBytes);
    if (largestBody == 0)
        return {MatchWindows(pair, anchors, literalCost, settings), {}};
    return MatchWindowsWithDiffBody(
        pair, anchors, literalCost, settings, largestBody, [](const DiffBodyParts& p) {
            return p.differences.size() + p.literals.size() + 12 * p.steps.size();
        });
}

std::vector<PatchOp> Match(const Bytes& oldBytes, const Bytes& newBytes,
                           const MatchSettings& settings) {
    return MatchBoth(oldBytes, newBytes, settings, 0).ops;
}

int Collect(void* context, const uint8_t* bytes, uint32_t size) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
    return 1;
}

int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const Bytes& old = *static_cast<const Bytes*>(context);
    if (uint64_t(offset) + size > old.size())
        return 0;
    std::copy_n(old.data() + offset, size, to);
    return 1;
}

// The ops written as one patch entry and run by the applier's reader, its
// old file read a small buffer at a time as the applier reads it.
Bytes Replay(const std::vector<PatchOp>& ops, const Bytes& oldBytes) {
    PatchEntry entry;
    entry.relativePath = "\\big.dat";
    entry.ops = ops;
    PatchDataWriter writer;
    writer.Add(entry);
    const Bytes data = writer.Finish();
    PatchCursor cursor = {data.data(), data.data() + data.size()};
    unsigned count = 0;
    PatchEntryHeader header;
    Bytes out;
    EXPECT_EQ(ReadPatchCount(&cursor, &count), PatchOk);
    EXPECT_EQ(ReadEntryHeader(&cursor, &header), PatchOk);
    OldFileAccess access = {ReadOld, const_cast<Bytes*>(&oldBytes), uint32_t(oldBytes.size())};
    uint8_t buffer[4096];
    EXPECT_EQ(RunPatchOps(&cursor, &access, buffer, sizeof buffer, Collect, &out), PatchOk);
    return out;
}

// A difference body run by the applier's reader.
Bytes ReplayBody(const Bytes& body, const Bytes& oldBytes) {
    PatchCursor cursor = {body.data(), body.data() + body.size()};
    OldFileAccess access = {ReadOld, const_cast<Bytes*>(&oldBytes), uint32_t(oldBytes.size())};
    uint8_t buffer[4096];
    Bytes out;
    EXPECT_EQ(RunDiffBody(&cursor, &access, buffer, sizeof buffer, Collect, &out), PatchOk);
    EXPECT_EQ(cursor.pos, cursor.end);
    return out;
}

size_t Inserted(const std::vector<PatchOp>& ops) {
    size_t n = 0;
    for (const PatchOp& op : ops)
        n += op.bytes.size();
    return n;
}

struct WindowCase {
    const char* name;
    Bytes oldBytes, newBytes;
    size_t mostInserted; // what a matcher that finds every far copy needs at most
};

std::vector<WindowCase> Cases() {
    const Bytes old = RandomBytes(300000, 1);
    const Bytes fresh = RandomBytes(40000, 2);
    std::vector<WindowCase> cases;
    cases.push_back(
        {"scattered edits", old, EditedCopy(old, 60, 100, 3), 60 * (MostFreshBytes(100) + 24)});
    // 10 windows away from where it was
    cases.push_back(
        {"block moved far", old,
         Cat({Slice(old, 0, 20000), Slice(old, 70000, 300000), Slice(old, 20000, 70000)}), 500});
    // the rest of the file lies ten windows behind where the window is
    cases.push_back({"long insert", old,
                     Cat({Slice(old, 0, 150000), fresh, Slice(old, 150000, 300000)}),
                     fresh.size() + 500});
    cases.push_back({"long cut, old larger", old,
                     Cat({Slice(old, 0, 100000), Slice(old, 160000, 300000)}), 500});
    cases.push_back({"old holds much more",
                     Cat({RandomBytes(200000, 4), old, RandomBytes(90000, 5)}), old, 500});
    cases.push_back({"new repeats the old", old, Cat({old, Slice(old, 1000, 200000), old}), 500});
    cases.push_back({"one value repeated", Bytes(100000, 0),
                     Cat({Bytes(7, 1), Bytes(100000, 0), Bytes(33, 0)}), 7 + 64 * 30});
    cases.push_back({"totally different", old, fresh, fresh.size()});
    cases.push_back({"new empty", old, Bytes(), 0});
    cases.push_back({"old empty", Bytes(), fresh, fresh.size()});
    cases.push_back({"one byte each", Bytes(1, 5), Bytes(1, 6), 1});
    return cases;
}

TEST(WindowedMatch, OpsRebuildTheNewFileAcrossWindowsAndReachFarCopies) {
    BuildCrcTable();
    for (const WindowCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::vector<PatchOp> ops = Match(c.oldBytes, c.newBytes, Windowed());
        EXPECT_TRUE(Replay(ops, c.oldBytes) == c.newBytes);
        EXPECT_LE(Inserted(ops), c.mostInserted);
        for (size_t i = 0; i < ops.size(); i++) {
            if (ops[i].kind == PatchOp::Copy) {
                EXPECT_LE(uint64_t(ops[i].offset) + ops[i].length, c.oldBytes.size());
            }
            if (i > 0) {
                EXPECT_FALSE(ops[i].kind == PatchOp::Insert && ops[i - 1].kind == PatchOp::Insert)
                    << "two inserts in a row at op " << i;
            }
        }
    }
}

bool SameOps(const std::vector<PatchOp>& a, const std::vector<PatchOp>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const PatchOp& x, const PatchOp& y) {
                          return x.kind == y.kind && x.length == y.length && x.offset == y.offset &&
                                 x.bytes == y.bytes;
                      });
}

TEST(WindowedMatch, TheOpsDoNotDependOnTheThreads) {
    const Bytes old = RandomBytes(400000, 10);
    const Bytes now = Cat({Slice(old, 200000, 260000), EditedCopy(old, 80, 60, 11)});
    const std::vector<PatchOp> one = Match(old, now, Windowed(1));
    for (unsigned threads : {2u, 5u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(SameOps(one, Match(old, now, Windowed(threads))));
    }
}

// The difference body found window by window rebuilds the new file in every
// case, its copies made absolute in the old file, and asking for it leaves
// the ops as they were.
TEST(WindowedMatch, TheDifferenceBodyRebuildsTheNewFileAcrossWindows) {
    for (const WindowCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const WindowedBodies both = MatchBoth(c.oldBytes, c.newBytes, Windowed(), UINT32_MAX);
        ASSERT_FALSE(both.diffBody.empty());
        EXPECT_TRUE(ReplayBody(both.diffBody, c.oldBytes) == c.newBytes);
        EXPECT_TRUE(SameOps(both.ops, Match(c.oldBytes, c.newBytes, Windowed())));
    }
}

// Addresses moved all along a file of code: each window's stretch becomes a
// few copies whose differences are nearly all zero, far fewer steps than
// the ops need copies.
TEST(WindowedMatch, ShiftedAddressesAreCopiesWithDifferences) {
    const Bytes old = RandomBytes(100000, 20);
    Bytes now = old;
    for (size_t i = 13; i < now.size(); i += 40)
        now[i] = uint8_t(now[i] + 1);
    const WindowedBodies both = MatchBoth(old, now, Windowed(), UINT32_MAX);
    ASSERT_FALSE(both.diffBody.empty());
    EXPECT_TRUE(ReplayBody(both.diffBody, old) == now);
    PatchCursor cursor = {both.diffBody.data(), both.diffBody.data() + both.diffBody.size()};
    DiffBodyShape shape;
    ASSERT_EQ(ReadDiffBodyShape(&cursor, old.size(), &shape), PatchOk);
    EXPECT_LE(shape.literalBytes, 200u);
    EXPECT_LT(shape.steps * 20, both.ops.size()) << shape.steps << " steps";
}

// A body that would pass the largest size asked for is given up; one of
// exactly that size is kept.
TEST(WindowedMatch, TheDifferenceBodyStaysWithinTheLargestSize) {
    const Bytes old = RandomBytes(50000, 30);
    const Bytes now = EditedCopy(old, 10, 40, 31);
    const Bytes body = MatchBoth(old, now, Windowed(), UINT32_MAX).diffBody;
    ASSERT_FALSE(body.empty());
    EXPECT_TRUE(MatchBoth(old, now, Windowed(), body.size()).diffBody == body);
    EXPECT_TRUE(MatchBoth(old, now, Windowed(), body.size() - 1).diffBody.empty());
    EXPECT_TRUE(MatchBoth(old, now, Windowed(), now.size()).diffBody.empty());
}

TEST(WindowedMatch, TheDifferenceBodyDoesNotDependOnTheThreads) {
    const Bytes old = RandomBytes(400000, 10);
    const Bytes now = Cat({Slice(old, 200000, 260000), EditedCopy(old, 80, 60, 11)});
    const Bytes one = MatchBoth(old, now, Windowed(1), UINT32_MAX).diffBody;
    for (unsigned threads : {2u, 5u}) {
        SCOPED_TRACE(threads);
        EXPECT_TRUE(one == MatchBoth(old, now, Windowed(threads), UINT32_MAX).diffBody);
    }
}

// An old file of 3 GiB, zero but for two random blocks, one at its start and
// one 2.5 GiB in: made as it is read, never held.
struct FarOldFile {
    static const uint64_t Size = uint64_t(3) << 30, FarAt = uint64_t(5) << 29;
    Bytes nearBlock = RandomBytes(256 << 10, 40), farBlock = RandomBytes(256 << 10, 41);

    void Read(uint64_t offset, size_t size, uint8_t* into) const {
        std::fill(into, into + size, uint8_t(0));
        for (const auto& [at, block] : {std::pair<uint64_t, const Bytes*>{0, &nearBlock},
                                        std::pair<uint64_t, const Bytes*>{FarAt, &farBlock}}) {
            const uint64_t from = std::max(offset, at), to = std::min(offset + size, at + 262144);
            for (uint64_t o = from; o < to; o++)
                into[o - offset] = (*block)[size_t(o - at)];
        }
    }
    static int ReadFor(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
        static_cast<const FarOldFile*>(context)->Read(offset, size, to);
        return 1;
    }
};

// Copies 2.5 GiB apart, one way and back: each seek takes more than the
// field holds and is made of steps that copy nothing, and the body still
// rebuilds the new file.
TEST(WindowedMatch, SeeksPastTwoGiBAreSplit) {
    const FarOldFile old;
    const Bytes now = Cat({old.farBlock, old.nearBlock});
    MatchSettings settings;
    settings.windowedFrom = 0;
    settings.windowBytes = 1 << 20;
    OldAnchors anchors(settings);
    Bytes piece(64 << 20);
    for (uint64_t at = 0; at < FarOldFile::Size; at += piece.size()) {
        old.Read(at, piece.size(), piece.data());
        anchors.Feed(piece.data(), piece.size());
    }
    anchors.Finish();
    uint32_t literalCost[256];
    LiteralCosts(now.data(), now.size(), literalCost);
    WindowedPair pair;
    pair.oldSize = FarOldFile::Size;
    pair.newSize = now.size();
    pair.readOld = [&](uint64_t offset, size_t size, uint8_t* into) {
        old.Read(offset, size, into);
    };
    pair.readNew = [&](uint64_t offset, size_t size, uint8_t* into) {
        std::memcpy(into, now.data() + offset, size);
    };
    const Bytes body = MatchWindowsWithDiffBody(pair, anchors, literalCost, settings, UINT32_MAX,
                                                [](const DiffBodyParts& p) {
                                                    return p.differences.size() + p.literals.size();
                                                })
                           .diffBody;
    PatchCursor cursor = {body.data(), body.data() + body.size()};
    DiffBodyShape shape;
    ASSERT_EQ(ReadDiffBodyShape(&cursor, FarOldFile::Size, &shape), PatchOk);
    EXPECT_LT(shape.literalBytes, old.farBlock.size() / 16) << "the far block was not found";
    OldFileAccess access = {FarOldFile::ReadFor, const_cast<FarOldFile*>(&old),
                            uint32_t(FarOldFile::Size)};
    uint8_t buffer[4096];
    Bytes out;
    ASSERT_EQ(RunDiffBody(&cursor, &access, buffer, sizeof buffer, Collect, &out), PatchOk);
    EXPECT_TRUE(out == now);
}

TEST(WindowedMatch, OnlyPairsFromTheThresholdOn) {
    MatchSettings s;
    s.windowedFrom = 1000;
    EXPECT_FALSE(IsWindowed(999, 999, s));
    EXPECT_TRUE(IsWindowed(1000, 10, s));
    EXPECT_TRUE(IsWindowed(10, 1000, s));
}

} // namespace
