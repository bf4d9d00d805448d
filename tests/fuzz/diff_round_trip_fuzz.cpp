#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "diff/diff_encoder.h"
#include "diff/entry_body.h"
#include "diff/folder_diff.h"
#include "format/call_targets.h"
#include "format/crc32.h"
#include "format/diff_body.h"
#include "format/patch_writer.h"
#include "patch_data_bytes.h"

#include <cstring>

namespace {

using fuzz::Bytes;
using fuzz::Require;

const size_t LargestNewFile = 1 << 14;

// The new file: pieces of the old one, some with a constant added to every
// fourth byte (addresses that moved), and literal runs, as the input says.
Bytes NewFileFrom(fuzz::Input& in, const Bytes& old) {
    return fuzz::PiecesOf(in, old, LargestNewFile,
                          [](fuzz::Input& input, Bytes& out, size_t piece, size_t end) {
                              const uint8_t moved = input.Byte();
                              for (size_t i = piece + input.Byte() % 4; i < end; i += 4)
                                  out[i] = uint8_t(out[i] + moved);
                          });
}

int CollectWrite(void* context, const uint8_t* bytes, uint32_t size) {
    Bytes& out = *static_cast<Bytes*>(context);
    out.insert(out.end(), bytes, bytes + size);
    return 1;
}

int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const Bytes& old = *static_cast<const Bytes*>(context);
    Require(uint64_t(offset) + size <= old.size());
    std::memcpy(to, old.data() + offset, size);
    return 1;
}

// Every E8 of the file made the opcode of a near call, forward or back:
// code whose new bytes call into the old and new ones alike.
void NearCalls(Bytes& made) {
    for (size_t i = 0; i + CallSize <= made.size(); i++)
        if (made[i] == CallOpcode)
            made[i + 4] = (made[i + 3] & 1) ? 0xFF : 0x00;
}

// The body at the cursor, any kind, over old; a body of turned calls takes
// a buffer of at least a call's bytes.
Bytes Apply(PatchCursor* cursor, const Bytes& old, uint32_t bufferSize) {
    Bytes made;
    OldFileAccess access = {ReadOld, const_cast<Bytes*>(&old), uint32_t(old.size())};
    if (PeekBodyKind(cursor) == BodyDiffCalls && bufferSize < CallSize)
        bufferSize = CallSize;
    Bytes buffer(bufferSize);
    Require((IsDiffBodyKind(PeekBodyKind(cursor))
                 ? RunDiffBody(cursor, &access, buffer.data(), bufferSize, CollectWrite, &made)
                 : RunPatchOps(cursor, &access, buffer.data(), bufferSize, CollectWrite, &made)) ==
            PatchOk);
    return made;
}

} // namespace

int FuzzDiffRoundTrip(const uint8_t* data, size_t size) {
    static const bool tableBuilt = (BuildCrcTable(), true);
    Require(tableBuilt);
    fuzz::Input in(data, size);
    const uint8_t settings = in.Byte();
    const uint32_t bufferSize = 1 + settings % 32;
    const Bytes old = in.Take(in.U16() % 8192);
    Bytes made = NewFileFrom(in, old);
    if (settings & 0x40)
        NearCalls(made);

    if (old.size() >= 2) {
        const SuffixIndex index(old.data(), old.size());
        const DiffBodyParts parts = MatchDiffBody(old.data(), old.size(), made.data(), made.size(),
                                                  index, FreshMatchMargins[0]);
        for (const bool turnCalls : {false, true}) {
            const Bytes body =
                WriteDiffBody(parts.steps, parts.differences, parts.literals, turnCalls);
            PatchCursor cursor = {body.data(), body.data() + body.size()};
            Require(Apply(&cursor, old, bufferSize) == made && cursor.pos == cursor.end);
        }
    }
    if ((settings & 0x80) == 0)
        return 0;
    // The builder's choice among the bodies, written and read back as the
    // applier reads the patch data.
    const PatchEntry entry = MakePatchEntry("\\bin\\file.dll", old, made);
    const Bytes patch = SerializePatchData({entry});
    PatchCursor cursor = {patch.data(), patch.data() + patch.size()};
    unsigned count = 0;
    PatchEntryHeader header;
    Require(ReadPatchCount(&cursor, &count) == PatchOk && count == 1);
    Require(ReadEntryHeader(&cursor, &header) == PatchOk);
    PatchCursor skip = cursor;
    Require(SkipEntryBody(&skip) == PatchOk && CursorLeft(&skip) == 0);
    const Bytes rebuilt = Apply(&cursor, old, bufferSize);
    Require(rebuilt == made && CrcOfBytes(rebuilt.data(), rebuilt.size()) == header.newCrc);
    return entry.body.empty() ? 1 : 2;
}
