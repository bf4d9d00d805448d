/*
 * Makes an old file of up to 65535 input bytes and a new file from its pieces, checks the ops
 * MatchFiles returns, then writes a one-entry patch of copy and insert ops only and reads it back
 * as the applier does. The entry header's checksums must equal a plain byte-loop CRC of each file.
 * Skipping the body and running it must both end at the patch's last byte, and the run must
 * rebuild the new file exactly. The CRC table is built once, before any checksum is taken.
 */
#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "diff/folder_diff.h"
#include "diff/matcher.h"
#include "format/crc32.h"
#include "format/patch_data.h"
#include "patch_data_bytes.h"

#include <cstring>

namespace {

using fuzz::Bytes;
using fuzz::Require;

// Kept small enough for thousands of runs a second.
const size_t LargestNewFile = 1 << 16;

// The new file: stretches of the old one (so that the matcher finds copies)
// between literal runs, as the input says; now and then one changed byte
// inside a stretch.
Bytes NewFileFrom(fuzz::Input& in, const Bytes& old) {
    return fuzz::PiecesOf(in, old, LargestNewFile,
                          [](fuzz::Input& input, Bytes& out, size_t piece, size_t end) {
                              // An empty piece is left alone, which also avoids a modulo by zero;
                              // otherwise one byte counted back from the end is flipped, e.g.
                              // piece [10, 14) with byte 7 gives 7 % 4 = 3, so index 13 - 3 = 10.
                              if (end > piece)
                                  out[end - 1 - input.Byte() % (end - piece)] ^= 0x5A;
                          });
}

// What the matcher promises of its ops, whichever matcher it is.
void CheckMatchOps(const std::vector<MatchOp>& ops, const Bytes& old, const Bytes& made) {
    size_t at = 0;
    for (size_t i = 0; i < ops.size(); ++i) {
        const MatchOp& op = ops[i];
        // Written as made.size() - at so the sum cannot overflow; at never passes made.size(),
        // because each op's length is checked before it is added.
        Require(op.length > 0 && op.length <= made.size() - at);
        if (op.kind == MatchOp::Copy) {
            Require(uint64_t(op.offset) + op.length <= old.size());
            Require(std::memcmp(old.data() + op.offset, made.data() + at, op.length) == 0);
        } else {
            Require(op.kind == MatchOp::Insert && op.offset == at);
            // Two inserts in a row are refused: a literal run must come as a single insert op.
            Require(i == 0 || ops[i - 1].kind != MatchOp::Insert);
        }
        at += op.length;
    }
    Require(at == made.size());
}

int CollectWrite(void* context, const uint8_t* bytes, uint32_t size) {
    Bytes& out = *static_cast<Bytes*>(context);
    out.insert(out.end(), bytes, bytes + size);
    return 1;
}

// The checksum by the plain byte loop, whatever path CrcOfBytes takes.
uint32_t ByteLoopCrc(const Bytes& bytes) {
    return ~CrcUpdateByteLoop(0xFFFFFFFFu, bytes.data(), bytes.size());
}

int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const Bytes& old = *static_cast<const Bytes*>(context);
    Require(uint64_t(offset) + size <= old.size());
    std::memcpy(to, old.data() + offset, size);
    return 1;
}

} // namespace

int FuzzMatcherRoundTrip(const uint8_t* data, size_t size) {
    // The static initialiser runs BuildCrcTable only on the first call.
    static const bool tableBuilt = (BuildCrcTable(), true);
    Require(tableBuilt);
    fuzz::Input in(data, size);
    const Bytes old = in.Take(in.U16());
    const Bytes made = NewFileFrom(in, old);

    const std::vector<MatchOp> matches =
        MatchFiles(old.data(), old.size(), made.data(), made.size());
    CheckMatchOps(matches, old, made);

    const std::string path = "\\bin\\file.dll";
    MatchSettings opsOnly;
    opsOnly.copyInsertOnly = true;
    const Bytes patch = SerializePatchData({MakePatchEntry(path, old, made, opsOnly)});
    PatchCursor cursor{patch.data(), patch.data() + patch.size()};
    unsigned count = 0;
    PatchEntryHeader header;
    Require(ReadPatchCount(&cursor, &count) == PatchOk && count == 1);
    Require(ReadEntryHeader(&cursor, &header) == PatchOk && header.relativePath == path);
    Require(header.oldCrc == ByteLoopCrc(old) && header.newCrc == ByteLoopCrc(made));
    Require(PeekBodyKind(&cursor) != BodyAttached);

    PatchCursor skip = cursor;
    // The patch holds one entry, so skipping its body must reach the very end.
    Require(SkipEntryBody(&skip) == PatchOk && skip.pos == cursor.end);
    Bytes rebuilt;
    const OldFileAccess access = {ReadOld, const_cast<Bytes*>(&old), uint32_t(old.size())};
    uint8_t buffer[64];
    Require(RunPatchOps(&cursor, &access, buffer, sizeof buffer, CollectWrite, &rebuilt) ==
            PatchOk);
    Require(cursor.pos == cursor.end);
    Require(rebuilt == made && CrcOfBytes(rebuilt.data(), rebuilt.size()) == header.newCrc);
    return static_cast<int>(matches.size());
}
