#include <gtest/gtest.h>
#include "diff/diff_encoder.h"
#include "diff/entry_body.h"
#include "diff/folder_diff.h"
#include "diff/matcher.h"
#include "diff_data.h"
#include "format/call_targets.h"
#include "format/crc32.h"
#include "format/diff_body.h"
#include "format/diff_body_writer.h"
#include "format/package_writer.h"
#include "format/patch_writer.h"
#include "memory_window.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The entry as a build with --copy-insert-only writes it: the matcher's ops.
MatchSettings OpsOnly() {
    MatchSettings settings;
    settings.copyInsertOnly = true;
    return settings;
}

using Bytes = std::vector<uint8_t>;
using diff_data::EditedCopy;
using diff_data::RandomBytes;

Bytes B(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// The windows of the running DiffBody case; in memory when none.
MemoryWindows* Windows = nullptr;

PatchCursor CursorOver(const Bytes& data) {
    return Windows ? Windows->CursorOver(data)
                   : PatchCursor{data.data(), data.data() + data.size()};
}

uint64_t At(const PatchCursor& c, const Bytes& data) {
    return MemoryWindows::OffsetIn(c, data);
}

struct Collected {
    Bytes bytes;
    unsigned writes = 0;
    unsigned refuseAt = 0; // the write that fails, counted from 1; 0 never
};

int CollectWrite(void* context, const uint8_t* bytes, uint32_t size) {
    Collected& c = *static_cast<Collected*>(context);
    if (++c.writes == c.refuseAt)
        return 0;
    c.bytes.insert(c.bytes.end(), bytes, bytes + size);
    return 1;
}

// The old file read by offset, as the applier reads it through its views;
// every read must lie inside the file.
struct OldFile {
    Bytes bytes;
    bool failReads = false;
    uint32_t showUpTo = 0;  // bytes one view shows at most; 0: none are shown
    unsigned hideEvery = 0; // every n-th view shows nothing; 0: none does
    unsigned views = 0, shown = 0;
    Bytes view = {}; // what the last view shows, then bytes that no view shows
};

int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const OldFile& old = *static_cast<const OldFile*>(context);
    EXPECT_LE(uint64_t(offset) + size, old.bytes.size());
    if (old.failReads || uint64_t(offset) + size > old.bytes.size())
        return 0;
    std::memcpy(to, old.bytes.data() + offset, size);
    return 1;
}

// The old file's bytes in place, as the applier's mapped views show them.
const uint8_t* ViewOld(void* context, uint32_t offset, uint32_t want, uint32_t* got) {
    OldFile& old = *static_cast<OldFile*>(context);
    EXPECT_GT(want, 0u);
    EXPECT_LE(uint64_t(offset) + want, old.bytes.size());
    if ((old.hideEvery && ++old.views % old.hideEvery == 0) || offset >= old.bytes.size())
        return nullptr;
    *got = std::min({want, old.showUpTo, uint32_t(old.bytes.size() - offset)});
    old.shown += *got;
    // Valid only until the next view or read: a copy, followed by bytes
    // that would show in the file if more than *got were taken.
    old.view.assign(old.bytes.begin() + offset, old.bytes.begin() + offset + *got);
    old.view.resize(*got + 16, 0xEE);
    return old.view.data();
}

int RunBody(const Bytes& body, OldFile& old, Collected& out, uint32_t bufferSize = 64,
            PatchCursor* after = nullptr) {
    PatchCursor c = CursorOver(body);
    OldFileAccess access = {ReadOld, &old, uint32_t(old.bytes.size())};
    if (old.showUpTo)
        access.view = ViewOld;
    Bytes buffer(bufferSize);
    int result = RunDiffBody(&c, &access, buffer.data(), bufferSize, CollectWrite, &out);
    if (after)
        *after = c;
    return result;
}

Bytes Rebuilt(const Bytes& body, const Bytes& oldBytes, uint32_t bufferSize = 1 << 16) {
    OldFile old{oldBytes};
    Collected out;
    EXPECT_EQ(RunBody(body, old, out, bufferSize), PatchOk);
    return out.bytes;
}

// The body's reader in memory and through windows of a few bytes, whose
// scratch parts hold a byte or two of a column or section each.
struct DiffBody : ::testing::TestWithParam<WindowSize> {
    void SetUp() override { Windows = &windows; }
    void TearDown() override { Windows = nullptr; }
    MemoryWindows windows{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Windows, DiffBody, ::testing::ValuesIn(WindowSizes),
                         [](const ::testing::TestParamInfo<WindowSize>& info) {
                             return WindowSizeName(info.param);
                         });

DiffStep Step(int64_t seek, uint32_t copy, uint32_t literal) {
    DiffStep s;
    s.seek = seek;
    s.copyLength = copy;
    s.literalLength = literal;
    return s;
}

TEST_P(DiffBody, WriterLaysOutTheControlsByColumnThenTheSections) {
    Bytes body = WriteDiffBody({Step(2, 3, 1), Step(-4, 2, 0)}, {0, 1, 0, 0xFF, 0}, B("x"));
    // clang-format off
    // Each column in byte planes: both low bytes, both second bytes, ...
    Bytes expected = {BodyDiff, 2, 0, 0, 0,   // kind, steps
                      3, 2, 0, 0, 0, 0, 0, 0, // copy lengths
                      1, 0, 0, 0, 0, 0, 0, 0, // literal lengths
                      4, 7, 0, 0, 0, 0, 0, 0, // seeks, zig-zag: 2 and -4
                      0, 1, 0, 0xFF, 0,       // differences
                      'x'};                   // literals
    // clang-format on
    EXPECT_EQ(body, expected);
    EXPECT_THROW(WriteDiffBody({Step(0, 2, 0)}, {0}, {}), std::length_error);
    EXPECT_THROW(WriteDiffBody({Step(int64_t(1) << 31, 0, 0)}, {}, {}), std::length_error);
    EXPECT_NO_THROW(WriteDiffBody({Step(-(int64_t(1) << 31), 0, 0)}, {}, {}));
}

TEST_P(DiffBody, StepsSeekFromTheLastCopyAddTheirDifferencesAndWriteFullBuffers) {
    // old "0123456789": copy "234" + 1 each, literal "x", seek back 4 from 5
    // to 1, copy "12" with a difference of -1 on the second, literal "yz".
    const Bytes body = WriteDiffBody({Step(2, 3, 1), Step(-4, 2, 2)}, {1, 1, 1, 0, 0xFF}, B("xyz"));
    for (uint32_t bufferSize : {1u, 3u, 4u, 64u}) {
        SCOPED_TRACE(bufferSize);
        OldFile old{B("0123456789")};
        Collected out;
        PatchCursor after;
        ASSERT_EQ(RunBody(body, old, out, bufferSize, &after), PatchOk);
        EXPECT_EQ(out.bytes, B("345x11yz"));
        EXPECT_EQ(CursorLeft(&after), 0u);
        EXPECT_EQ(out.writes, (8 + bufferSize - 1) / bufferSize);
    }
    PatchCursor skip = CursorOver(body);
    EXPECT_EQ(SkipEntryBody(&skip), PatchOk);
    EXPECT_EQ(CursorLeft(&skip), 0u);
}

// Old bytes shown in place, as the applier's mapped views show them, give
// the same file as old bytes read: however few one view shows at once, and
// where a view shows none and the bytes are read instead.
TEST_P(DiffBody, OldBytesShownInPlaceGiveTheSameFileAsOldBytesRead) {
    const Bytes body = WriteDiffBody({Step(2, 3, 1), Step(-4, 2, 2)}, {1, 1, 1, 0, 0xFF}, B("xyz"));
    for (uint32_t upTo : {1u, 2u, 10u})
        for (unsigned hideEvery : {0u, 2u})
            for (uint32_t bufferSize : {1u, 3u, 64u}) {
                SCOPED_TRACE(testing::Message() << upTo << " " << hideEvery << " " << bufferSize);
                OldFile old{B("0123456789")};
                old.showUpTo = upTo;
                old.hideEvery = hideEvery;
                Collected out;
                ASSERT_EQ(RunBody(body, old, out, bufferSize), PatchOk);
                EXPECT_EQ(out.bytes, B("345x11yz"));
                EXPECT_GT(old.shown, 0u);
            }
}

// Bodies that must be refused over the old file "0123456789", whole and
// before anything is written.
struct BadBody {
    const char* name;
    Bytes body;
    bool skips; // the skip cannot see the old file, so it walks past
};

Bytes Cut(Bytes body, size_t keep) {
    body.resize(keep);
    return body;
}

const Bytes goodBody = WriteDiffBody({Step(1, 2, 1), Step(0, 1, 0)}, {0, 0, 0}, B("q"));

const BadBody badBodies[] = {
    {"the kind byte alone", {BodyDiff}, false},
    {"steps past the data", {BodyDiff, 9, 0, 0, 0, 0, 0, 0, 0}, false},
    {"a step count near 4 GiB", {BodyDiff, 0xFF, 0xFF, 0xFF, 0xFF}, false},
    {"controls cut short", Cut(goodBody, 5 + 23), false},
    {"differences cut short", Cut(goodBody, 5 + 24 + 2), false},
    {"literals cut short", Cut(goodBody, goodBody.size() - 1), false},
    {"a copy past the old file", WriteDiffBody({Step(8, 3, 0)}, {0, 0, 0}, {}), true},
    {"a seek before the old file", WriteDiffBody({Step(5, 1, 0), Step(-7, 1, 0)}, {0, 0}, {}),
     true},
    {"a seek past the old file", WriteDiffBody({Step(11, 0, 0)}, {}, {}), true},
    {"a copy length near 4 GiB",
     {BodyDiff, 1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2},
     false},
    {"another kind byte", {OpInsert, 0, 0, 0, 0}, false},
    {"a kind past the last", {BodyDiffCalls + 1, 0, 0, 0, 0}, false},
};

TEST_P(DiffBody, BadBodiesAreDataErrorsAndNothingIsWritten) {
    for (const BadBody& bad : badBodies) {
        // A body whose calls are turned is refused as the plain one is.
        for (const uint8_t kind : {BodyDiff, BodyDiffCalls}) {
            BadBody k = bad;
            if (k.body[0] == BodyDiff)
                k.body[0] = kind;
            else if (kind != BodyDiff)
                continue;
            SCOPED_TRACE(std::string(k.name) + ", kind " + std::to_string(k.body[0]));
            OldFile old{B("0123456789")};
            Collected out;
            PatchCursor after;
            EXPECT_EQ(RunBody(k.body, old, out, CallSize, &after), PatchDataError);
            EXPECT_EQ(out.writes, 0u);
            EXPECT_EQ(At(after, k.body), 0u);
            PatchCursor skip = CursorOver(k.body);
            if (IsDiffBodyKind(k.body[0])) {
                EXPECT_EQ(SkipEntryBody(&skip), k.skips ? PatchOk : PatchDataError);
                EXPECT_LE(At(skip, k.body), k.body.size());
            } else {
                EXPECT_EQ(SkipEntryBody(&skip), PatchDataError);
            }
        }
    }
}

Bytes Call(uint32_t relative) {
    return {CallOpcode, uint8_t(relative), uint8_t(relative >> 8), uint8_t(relative >> 16),
            uint8_t(relative >> 24)};
}

Bytes Joined(std::initializer_list<Bytes> pieces) {
    Bytes all;
    for (const Bytes& p : pieces)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(CallTargets, NearCallsTurnToTheirTargetAndBackOthersStay) {
    const uint8_t nop = 0x90;
    struct Case {
        const char* name;
        uint32_t at; // the run's first byte in the new file
        Bytes run, turned;
    };
    const Case cases[] = {
        {"a near call forward", 0x100, Call(0x10), Call(0x115)},
        {"a near call backward", 0x100, Call(uint32_t(-16)), Call(0xF5)},
        {"a call before the file's start", 0, Call(uint32_t(-16)), Call(uint32_t(-11))},
        {"two calls of one function read alike", 0, Joined({Call(0x3B), Call(0x36)}),
         Joined({Call(0x40), Call(0x40)})},
        // Its operand is passed unscanned: the E8 in it, whose own operand
        // would be near, stays.
        {"a far call", 0, Bytes{CallOpcode, CallOpcode, 0, 0, 0x7F, 0},
         Bytes{CallOpcode, CallOpcode, 0, 0, 0x7F, 0}},
        {"a near call whose operand holds an E8", 0, Joined({Call(0x1E8), {0}}),
         Joined({Call(0x1ED), {0}})},
        {"a call whose operand the run cuts", 0, Bytes{nop, CallOpcode, 0x10, 0, 0},
         Bytes{nop, CallOpcode, 0x10, 0, 0}},
        {"a target that wraps at 32 MiB", 0x1FFFFF0, Call(0x20), Call(0x15)},
        {"a target past 16 MiB, as a near value", 0xFFFFFB, Call(0x10), Call(0xFF000010)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const uint32_t size = uint32_t(k.run.size()), end = k.at + size;
        Bytes bytes = k.run;
        EXPECT_EQ(TurnCallTargets(bytes.data(), size, k.at, end, 1), size);
        EXPECT_EQ(bytes, k.turned);
        EXPECT_EQ(TurnCallTargets(bytes.data(), size, k.at, end, 0), size);
        EXPECT_EQ(bytes, k.run);
    }
    // Handed a piece at a time, the undoing scan waits where a call's
    // operand is not all there, and goes on from there with more.
    Bytes run = Joined({{nop}, Call(0x10), {nop}});
    TurnCallTargets(run.data(), 7, 0, 7, 1);
    EXPECT_EQ(TurnCallTargets(run.data(), 4, 0, 7, 0), 1u);
    EXPECT_EQ(TurnCallTargets(run.data() + 1, 6, 1, 7, 0), 6u);
    EXPECT_EQ(run, Joined({{nop}, Call(0x10), {nop}}));
}

// Literal runs that begin and end on calls, near and far and cut by the
// run's end, between copies: each new byte where the rebuilt file has it.
TEST_P(DiffBody, TurnedCallsAreUndoneAtEveryEdgeOfARunAndOfTheBuffer) {
    const Bytes runs[] = {
        // a near call, then one whose operand the copy after the run cuts
        Joined({Call(0x40), {0x90, CallOpcode, 0x11, 0x22}}),
        // a far call whose operand holds a near-looking one, then an E8 last
        Bytes{CallOpcode, CallOpcode, 1, 0, 0x80, 0, CallOpcode},
        // a run that is one near call backward
        Call(uint32_t(-0x30)),
        // calls of one target back to back
        Joined({Call(0x1000), Call(0xFFB), Call(0xFF6)}),
    };
    const Bytes old = B("0123456789");
    std::vector<DiffStep> steps;
    Bytes differences, literals, expected;
    for (size_t r = 0; r < 4; r++) {
        const uint32_t copy = uint32_t(1 + r);
        // Copy r takes old bytes from r on: the last ended at 2r - 1.
        steps.push_back(Step(r == 0 ? 0 : 1 - int64_t(r), copy, uint32_t(runs[r].size())));
        differences.insert(differences.end(), copy, 0);
        literals.insert(literals.end(), runs[r].begin(), runs[r].end());
        expected.insert(expected.end(), old.begin() + r, old.begin() + r + copy);
        expected.insert(expected.end(), runs[r].begin(), runs[r].end());
    }
    const Bytes plain = WriteDiffBody(steps, differences, literals);
    const Bytes body = WriteDiffBody(steps, differences, literals, true);
    ASSERT_EQ(body.size(), plain.size());
    EXPECT_EQ(body[0], BodyDiffCalls);
    const size_t at = body.size() - literals.size();
    // The first near call at position 1 of the file, the cut one kept.
    EXPECT_EQ(Bytes(body.begin() + at, body.begin() + at + 9),
              Joined({Call(0x46), {0x90, CallOpcode, 0x11, 0x22}}));
    EXPECT_TRUE(std::equal(runs[1].begin(), runs[1].end(), body.begin() + at + 9));
    // The last run's three calls of one target read alike.
    const Bytes last(body.end() - 15, body.end());
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 5), Bytes(last.begin() + 5, last.begin() + 10));
    EXPECT_EQ(Bytes(last.begin(), last.begin() + 5), Bytes(last.begin() + 10, last.end()));
    for (uint32_t bufferSize = CallSize; bufferSize <= 16; bufferSize++) {
        SCOPED_TRACE(bufferSize);
        OldFile oldFile{old};
        Collected out;
        PatchCursor after;
        ASSERT_EQ(RunBody(body, oldFile, out, bufferSize, &after), PatchOk);
        EXPECT_EQ(out.bytes, expected);
        EXPECT_EQ(CursorLeft(&after), 0u);
    }
    EXPECT_EQ(Rebuilt(body, old), expected);
    // A buffer that cannot hold one call is refused before anything is written.
    OldFile oldFile{old};
    Collected out;
    PatchCursor after;
    EXPECT_EQ(RunBody(body, oldFile, out, CallSize - 1, &after), PatchDataError);
    EXPECT_EQ(out.writes, 0u);
    EXPECT_EQ(At(after, body), 0u);
}

TEST_P(DiffBody, AFailedReadOrWriteStopsTheWritingAndPassesTheBody) {
    const Bytes body = WriteDiffBody({Step(0, 6, 2), Step(0, 4, 0)}, Bytes(10, 0), B("ab"));
    OldFile old{B("0123456789")};
    Collected refused;
    refused.refuseAt = 2;
    PatchCursor after;
    EXPECT_EQ(RunBody(body, old, refused, 4, &after), PatchWriteFailed);
    EXPECT_EQ(refused.writes, 2u);
    EXPECT_EQ(CursorLeft(&after), 0u);
    old.failReads = true;
    Collected unread;
    EXPECT_EQ(RunBody(body, old, unread, 4, &after), PatchWriteFailed);
    EXPECT_EQ(unread.writes, 0u);
    EXPECT_EQ(CursorLeft(&after), 0u);
}

// Code of a program: instructions with four-byte addresses, every one of
// which moves when the new version grows in front of them.
struct Program {
    Bytes oldBytes, newBytes;
};

Program MovedAddresses(size_t size, uint32_t seed) {
    Program p;
    p.oldBytes = RandomBytes(size, seed);
    for (size_t at = 0; at + 32 <= size; at += 32)
        p.oldBytes[at] = 0xE8; // a call and its target
    const Bytes grown = RandomBytes(40, seed + 1);
    p.newBytes = p.oldBytes;
    p.newBytes.insert(p.newBytes.begin() + size / 3, grown.begin(), grown.end());
    for (size_t at = 0; at + 5 <= p.newBytes.size(); at++) {
        if (p.newBytes[at] != 0xE8)
            continue;
        uint32_t target;
        std::memcpy(&target, &p.newBytes[at + 1], 4);
        target += 0x1000;
        std::memcpy(&p.newBytes[at + 1], &target, 4);
    }
    return p;
}

OpsMaker OpsOf(const Bytes& oldBytes, const Bytes& newBytes) {
    return [&](const MatchSettings& m) { return PatchOpsOf(oldBytes, newBytes, m); };
}

size_t CompressedEntry(const PatchEntry& e) {
    Bytes data;
    AppendPatchEntry(data, e);
    return CompressStream(data).size();
}

TEST(DiffEncoder, RebuildsTheNewFileFromAnyPair) {
    struct Case {
        const char* name;
        Bytes oldBytes, newBytes;
    };
    const Bytes base = RandomBytes(50000, 7);
    const Program moved = MovedAddresses(40000, 3);
    const Case cases[] = {
        {"edited", base, EditedCopy(base, 20, 64, 8)},
        {"moved addresses", moved.oldBytes, moved.newBytes},
        {"unrelated", RandomBytes(3000, 1), RandomBytes(5000, 2)},
        {"repeated bytes", Bytes(20000, 'a'), Bytes(30000, 'a')},
        {"new is empty", base, {}},
        {"shrunk to a piece", base, Bytes(base.begin() + 100, base.begin() + 900)},
        {"two old bytes", B("ab"), B("abba")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const SuffixIndex index(k.oldBytes.data(), k.oldBytes.size());
        const Bytes body = EncodeDiffBody(k.oldBytes.data(), k.oldBytes.size(), k.newBytes.data(),
                                          k.newBytes.size(), index);
        EXPECT_EQ(Rebuilt(body, k.oldBytes), k.newBytes);
        EXPECT_EQ(Rebuilt(body, k.oldBytes, 7), k.newBytes);
    }
}

// What the written body of some parts costs compressed.
size_t BodyCost(const DiffBodyParts& parts) {
    return CompressStream(WriteDiffBody(parts.steps, parts.differences, parts.literals)).size();
}

// Code whose new version borrows short pieces of the old one in among new
// bytes: each piece is a fresh match a few bytes longer than what the
// alignment gives there.
Program BorrowedPieces(size_t size, size_t pieceLength, uint32_t seed) {
    Program p;
    p.oldBytes = RandomBytes(size, seed);
    for (size_t at = 0; at < size; at += 16)
        p.oldBytes[at] = 0; // code holds zero bytes
    p.newBytes = p.oldBytes;
    const Bytes fresh = RandomBytes(size / 64, seed + 1);
    for (size_t at = 200, k = 0; at + 64 < p.newBytes.size(); at += 300, k++) {
        const size_t from = (at * 7919 + 101) % (size - pieceLength);
        std::memcpy(&p.newBytes[at], &p.oldBytes[from], pieceLength);
        std::memcpy(&p.newBytes[at + pieceLength], &fresh[(k * 8) % (fresh.size() - 8)], 8);
    }
    return p;
}

// Code of few distinct bytes whose new version has runs of new bytes in
// among the old: pieces of such runs happen to match the old file a few
// bytes longer than the alignment gives there, though the alignment goes on
// after the run.
Program NewRuns(size_t size, size_t runLength, uint32_t seed) {
    Program p;
    p.oldBytes = RandomBytes(size, seed);
    for (uint8_t& b : p.oldBytes)
        b &= 3;
    p.newBytes = p.oldBytes;
    Bytes fresh = RandomBytes(size, seed + 1);
    for (size_t at = 100; at + runLength < size; at += 400)
        for (size_t i = 0; i < runLength; i++)
            p.newBytes[at + i] = fresh[at + i] & 3;
    return p;
}

TEST(DiffEncoder, CodeTakesTheMarginWhoseParseCostsLessAndTextTheFirst) {
    struct Case {
        const char* name;
        Program pair;
    };
    const Case cases[] = {
        {"moved addresses", MovedAddresses(200000, 5)},
        {"borrowed pieces", BorrowedPieces(200000, 10, 9)},
        {"short new runs", NewRuns(200000, 40, 9)},
        {"long new runs", NewRuns(200000, 200, 9)},
    };
    bool took[2] = {false, false};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Bytes& o = k.pair.oldBytes;
        const Bytes& n = k.pair.newBytes;
        const SuffixIndex index(o.data(), o.size());
        size_t costs[2];
        for (int m = 0; m < 2; m++)
            costs[m] = BodyCost(
                MatchDiffBody(o.data(), o.size(), n.data(), n.size(), index, FreshMatchMargins[m]));
        // A file this small is its own sample: the second margin is taken
        // where the whole file costs clearly less with it.
        const int cheaper = costs[1] * 256 < costs[0] * 255 ? 1 : 0;
        EXPECT_EQ(ChooseFreshMatchMargin(o.data(), o.size(), n.data(), n.size(), index, BodyCost),
                  FreshMatchMargins[cheaper]);
        took[cheaper] = true;
    }
    EXPECT_TRUE(took[0] && took[1]) << "the cases no longer show the choice each way";

    // Text never weighs the second margin, however cheap it says it is.
    const Bytes text = B(std::string(3000, 'x') + "fresh words" + std::string(3000, 'y'));
    const Bytes edited = B(std::string(3000, 'x') + "other words" + std::string(3000, 'y'));
    const SuffixIndex index(text.data(), text.size());
    int weighed = 0;
    const PartsCost secondIsFree = [&](const DiffBodyParts&) {
        return size_t(weighed++ ? 0 : 1000);
    };
    EXPECT_EQ(ChooseFreshMatchMargin(text.data(), text.size(), edited.data(), edited.size(), index,
                                     secondIsFree),
              FreshMatchMargins[0]);
    EXPECT_EQ(weighed, 0);
    // The same edit in code, where a zero byte stands, weighs both.
    Bytes code = edited;
    code[0] = 0;
    EXPECT_EQ(ChooseFreshMatchMargin(text.data(), text.size(), code.data(), code.size(), index,
                                     secondIsFree),
              FreshMatchMargins[1]);
    EXPECT_EQ(weighed, 2);
}

// The entry rebuilt as the applier rebuilds it, by the body's first byte.
Bytes Applied(const PatchEntry& entry, const Bytes& oldBytes) {
    if (!entry.body.empty())
        return Rebuilt(entry.body, oldBytes);
    Bytes data;
    AppendPatchEntry(data, entry);
    PatchCursor c = CursorOver(data);
    PatchEntryHeader header;
    EXPECT_EQ(ReadEntryHeader(&c, &header), PatchOk);
    Collected out;
    OldFile old{oldBytes};
    const OldFileAccess access = {ReadOld, &old, uint32_t(oldBytes.size())};
    uint8_t buffer[4096];
    EXPECT_EQ(RunPatchOps(&c, &access, buffer, sizeof buffer, CollectWrite, &out), PatchOk);
    return out.bytes;
}

TEST(EntryBody, TheChosenBodyCostsNoMoreThanAnyOtherAndRebuildsTheFile) {
    BuildCrcTable();
    const Program moved = MovedAddresses(200000, 11);
    // Large enough that its difference body waits packed while the ops are made.
    const Program movedLarge = MovedAddresses(1100000, 14);
    const Bytes base = RandomBytes(100000, 12);
    const Bytes edited = EditedCopy(base, 4, 200, 13);
    // Text the old file shares only in snippets.
    std::string oldText, newText;
    for (int i = 0; i < 3000; i++) {
        oldText += "line " + std::to_string(i * 7 % 1000) + " of the old file\n";
        newText += "row " + std::to_string(i * 13 % 1000) + " in the new one\n";
    }
    const Bytes oldTextBytes = B(oldText), newTextBytes = B(newText);
    struct Case {
        const char* name;
        const Bytes &oldBytes, &newBytes;
    } cases[] = {{"moved addresses", moved.oldBytes, moved.newBytes},
                 {"moved addresses, large", movedLarge.oldBytes, movedLarge.newBytes},
                 {"random edits", base, edited},
                 {"fresh text", oldTextBytes, newTextBytes}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PatchEntry ops = MakePatchEntry("\\f", k.oldBytes, k.newBytes, OpsOnly());
        PatchEntry whole = ops, difference = ops;
        whole.ops = {PatchOp::InsertOf(k.newBytes)};
        const SuffixIndex index(k.oldBytes.data(), k.oldBytes.size());
        difference.ops.clear();
        difference.body = EncodeDiffBody(k.oldBytes.data(), k.oldBytes.size(), k.newBytes.data(),
                                         k.newBytes.size(), index);
        PatchEntry chosen = ops;
        ChooseEntryBody(chosen, k.oldBytes, k.newBytes, {}, OpsOf(k.oldBytes, k.newBytes));
        const size_t cost = CompressedEntry(chosen);
        EXPECT_LE(cost, CompressedEntry(ops));
        EXPECT_LE(cost, CompressedEntry(whole));
        EXPECT_LE(cost, CompressedEntry(difference));
        EXPECT_TRUE(chosen.body.empty() || chosen.ops.empty());
        EXPECT_EQ(Applied(chosen, k.oldBytes), k.newBytes);
    }
}

TEST(EntryBody, MovedAddressesTakeADifferenceBodyAtAFractionOfTheOps) {
    BuildCrcTable();
    const Program moved = MovedAddresses(200000, 11);
    const PatchEntry ops = MakePatchEntry("\\f", moved.oldBytes, moved.newBytes, OpsOnly());
    PatchEntry chosen = ops;
    ChooseEntryBody(chosen, moved.oldBytes, moved.newBytes, {},
                    OpsOf(moved.oldBytes, moved.newBytes));
    ASSERT_FALSE(chosen.body.empty());
    // Its few literals are random bytes: turning their calls gains nothing.
    EXPECT_EQ(chosen.body[0], BodyDiff);
    EXPECT_LT(CompressedEntry(chosen) * 4, CompressedEntry(ops));
}

// A new version with a block of new code that the old file has nowhere:
// calls of a few functions, a few random bytes apart.
Program NewCode(size_t size, uint32_t seed) {
    Program p;
    p.oldBytes = RandomBytes(size, seed);
    const Bytes filler = RandomBytes(size, seed + 1);
    const size_t insertAt = size / 4;
    Bytes block;
    for (size_t i = 0; block.size() < size / 2; i++) {
        block.insert(block.end(), filler.begin() + 6 * i, filler.begin() + 6 * i + 6);
        const uint32_t function = uint32_t(0x1000 * (1 + i % 5));
        const uint32_t end = uint32_t(insertAt + block.size() + CallSize);
        const Bytes call = Call(function - end);
        block.insert(block.end(), call.begin(), call.end());
    }
    p.newBytes = p.oldBytes;
    p.newBytes.insert(p.newBytes.begin() + insertAt, block.begin(), block.end());
    return p;
}

// The body with its calls put back as they were, as kind BodyDiff.
Bytes WithPlainCalls(Bytes body) {
    DiffBodyShape shape;
    PatchCursor c = {body.data(), body.data() + body.size()};
    EXPECT_EQ(ReadDiffBodyShape(&c, UINT64_MAX, &shape), PatchOk);
    const uint8_t* copies = body.data() + DiffBodyHeaderSize;
    const uint8_t* literalLengths = copies + 4 * size_t(shape.steps);
    uint32_t at = 0;
    uint8_t* literal = body.data() + shape.literals;
    for (uint32_t k = 0; k < shape.steps; k++) {
        at += DiffControlAt(copies, shape.steps, k);
        const uint32_t length = DiffControlAt(literalLengths, shape.steps, k);
        TurnCallTargets(literal, length, at, at + length, 0);
        at += length;
        literal += length;
    }
    body[0] = BodyDiff;
    return body;
}

TEST(EntryBody, NewCodeTakesTurnedCallsWhereTheyCostLess) {
    BuildCrcTable();
    const Program code = NewCode(100000, 21);
    PatchEntry chosen = MakePatchEntry("\\f", code.oldBytes, code.newBytes, OpsOnly());
    ChooseEntryBody(chosen, code.oldBytes, code.newBytes, {}, OpsOf(code.oldBytes, code.newBytes));
    ASSERT_FALSE(chosen.body.empty());
    EXPECT_EQ(chosen.body[0], BodyDiffCalls);
    EXPECT_EQ(Applied(chosen, code.oldBytes), code.newBytes);
    PatchEntry plain = chosen;
    plain.body = WithPlainCalls(chosen.body);
    EXPECT_EQ(Applied(plain, code.oldBytes), code.newBytes);
    EXPECT_LT(CompressedEntry(chosen), CompressedEntry(plain));
}

} // namespace
