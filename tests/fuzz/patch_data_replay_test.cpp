// The patch data and matcher targets' bodies without a fuzzer, on patch data
// that the builder wrote: every cut of it, a writer that refuses, a copy op
// past the old file; and a round trip whose new file shares long stretches
// with the old one.
#include <gtest/gtest.h>
#include "../unit/diff_data.h"
#include "fuzz_targets.h"
#include "format/crc32.h"
#include "format/diff_body_writer.h"
#include "format/patch_data.h"
#include "patch_data_bytes.h"

#include <vector>

namespace {

using diff_data::Bytes;

struct PatchTarget : ::testing::Test {
    void SetUp() override { BuildCrcTable(); }

    // The patch target's input: writer faults, the old file, the patch data.
    static Bytes Input(uint8_t refuseAt, const Bytes& old, const Bytes& patch) {
        Bytes input = {refuseAt, static_cast<uint8_t>(old.size()),
                       static_cast<uint8_t>(old.size() >> 8)};
        input.insert(input.end(), old.begin(), old.end());
        input.insert(input.end(), patch.begin(), patch.end());
        return input;
    }
    static int Fuzz(const Bytes& input) { return FuzzPatchData(input.data(), input.size()); }
};

PatchEntry Patched(const std::string& path, std::vector<PatchOp> ops) {
    PatchEntry e;
    e.relativePath = path;
    e.ops = std::move(ops);
    return e;
}

// An attached entry between two patched ones, each op kind present.
std::vector<PatchEntry> ThreeEntries() {
    return {Patched("\\app.exe",
                    {PatchOp::CopyOf(10, 5), PatchOp::InsertOf({1, 2, 3}), PatchOp::CopyOf(3, 0)}),
            PatchEntry::Attached("\\new\\readme.txt", {'h', 'i', 0, 3}),
            Patched("\\lib\\core.dll", {PatchOp::InsertOf({}), PatchOp::CopyOf(16, 0)})};
}

TEST_F(PatchTarget, EveryCutReadsTheEntriesWhoseHeaderIsWhole) {
    const std::vector<PatchEntry> entries = ThreeEntries();
    Bytes patch = SerializePatchData(entries);
    // Where each entry's path ends: from there on its header is read.
    std::vector<size_t> headerEnds;
    Bytes before = SerializePatchData({});
    for (const PatchEntry& e : entries) {
        headerEnds.push_back(before.size() + PatchEntryHeaderSize + e.relativePath.size() + 1);
        AppendPatchEntry(before, e);
    }
    const Bytes old = diff_data::RandomBytes(16, 7);
    for (size_t size = 0; size <= patch.size(); ++size) {
        Bytes cut(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(size));
        int whole = 0;
        for (size_t end : headerEnds)
            whole += end <= size ? 1 : 0;
        EXPECT_EQ(Fuzz(Input(0, old, cut)), whole) << size;
    }
}

TEST_F(PatchTarget, ARefusedWriteStillWalksToTheNextEntry) {
    const Bytes patch = SerializePatchData(ThreeEntries());
    const Bytes old = diff_data::RandomBytes(16, 7);
    for (uint8_t refuseAt = 1; refuseAt <= 4; ++refuseAt)
        EXPECT_EQ(Fuzz(Input(refuseAt, old, patch)), 3) << int(refuseAt);
}

TEST_F(PatchTarget, ACopyPastTheOldFileStopsTheOpsButNotTheSkip) {
    // An old file of 14 bytes: the first entry's copy of [5, 15) and the
    // last one's of [0, 16) leave it; the walk still reaches every entry.
    const Bytes patch = SerializePatchData(ThreeEntries());
    EXPECT_EQ(Fuzz(Input(0, diff_data::RandomBytes(14, 7), patch)), 3);
}

// A file rebuilt from the old file at another path, before an attached one.
std::vector<PatchEntry> BasedThenAttached(const std::string& basePath) {
    PatchEntry based;
    based.relativePath = "\\bin\\core-copy.dll";
    based.body = WriteBaseDiffBody(
        basePath, WriteDiffBody({DiffStep{2, 4, 2}}, Bytes(4, 1), Bytes{'x', 'y'}));
    return {based, PatchEntry::Attached("\\new\\readme.txt", {'h', 'i'})};
}

TEST_F(PatchTarget, ABodyFromABaseFileIsWalkedAtEveryCut) {
    const std::vector<PatchEntry> entries = BasedThenAttached("\\lib\\core.dll");
    const Bytes patch = SerializePatchData(entries);
    const size_t firstHeader = 4 + PatchEntryHeaderSize + entries[0].relativePath.size() + 1;
    const size_t secondHeader = patch.size() - 5 - 2; // the attached body is 5 + 2 bytes
    const Bytes old = diff_data::RandomBytes(16, 7);
    for (size_t size = 0; size <= patch.size(); ++size) {
        Bytes cut(patch.begin(), patch.begin() + static_cast<std::ptrdiff_t>(size));
        const int whole = (firstHeader <= size) + (secondHeader <= size);
        EXPECT_EQ(Fuzz(Input(0, old, cut)), whole) << size;
    }
    // A base too short for the step's copy is refused when run, not when walked.
    EXPECT_EQ(Fuzz(Input(0, diff_data::RandomBytes(5, 7), patch)), 2);
}

TEST_F(PatchTarget, ABasePathThatLeavesTheFolderStopsTheWalk) {
    for (const char* path : {"\\..\\core.dll", "C:\\core.dll", ""}) {
        const Bytes patch = SerializePatchData(BasedThenAttached(path));
        EXPECT_EQ(Fuzz(Input(0, diff_data::RandomBytes(16, 7), patch)), 1) << path;
    }
}

TEST(MatcherTarget, LongSharedStretchesBecomeCopies) {
    const Bytes old = diff_data::RandomBytes(4000, 3);
    Bytes input = {static_cast<uint8_t>(old.size()), static_cast<uint8_t>(old.size() >> 8)};
    input.insert(input.end(), old.begin(), old.end());
    // copy [0, 2000), 10 literal bytes, copy [2500, 3500)
    const Bytes script = {1,   0,   0,   0xD0, 0x07, 20, 'l',  'i',  't',  'e', 'r',
                          'a', 'l', '!', '!',  '!',  1,  0xC4, 0x09, 0xE8, 0x03};
    input.insert(input.end(), script.begin(), script.end());
    // The matcher may grow a copy into neighbouring bytes, never split one.
    EXPECT_EQ(FuzzMatcherRoundTrip(input.data(), input.size()), 3);
}

} // namespace
