#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "format/base_diff_body.h"
#include "format/diff_body.h"
#include "format/patch_data.h"
#include "memory_window.h"

#include <cstring>

namespace {

using fuzz::Bytes;
using fuzz::Require;

uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// The file being rebuilt, kept in memory. No write may be empty, and none
// may follow a refused one.
struct MemoryWriter {
    explicit MemoryWriter(unsigned refuse) : refuseAt(refuse) {}
    unsigned refuseAt; // the write that fails, counted from 1; 0 never
    unsigned writes = 0;
    bool refused = false;
    Bytes written;
};

int WriteToMemory(void* context, const uint8_t* bytes, uint32_t size) {
    MemoryWriter& w = *static_cast<MemoryWriter*>(context);
    Require(!w.refused);
    Require(size > 0);
    if (++w.writes == w.refuseAt) {
        w.refused = true;
        return 0;
    }
    w.written.insert(w.written.end(), bytes, bytes + size);
    return 1;
}

// The patch data read in memory or through a window of a few bytes, as the
// input chooses; the checks see where a cursor stands as an offset.
struct Reading {
    const Bytes& patch;
    MemoryWindows windows;
    Reading(const Bytes& p, WindowSize size) : patch(p), windows(size) {}
    uint64_t At(const PatchCursor& c) const { return MemoryWindows::OffsetIn(c, patch); }
};

void CheckHeader(const Reading& r, uint64_t entry, const PatchEntryHeader& header,
                 const PatchCursor& after) {
    const uint8_t* p = r.patch.data() + entry;
    Require(header.oldCrc == LittleEndian32(p));
    Require(header.newCrc == LittleEndian32(p + 4));
    Require(header.creationTime ==
            (LittleEndian32(p + 8) | static_cast<uint64_t>(LittleEndian32(p + 12)) << 32));
    Require(header.lastWriteTime ==
            (LittleEndian32(p + 16) | static_cast<uint64_t>(LittleEndian32(p + 20)) << 32));
    const uint64_t path = entry + PatchEntryHeaderSize;
    Require(header.pathLength < PathRoom && path + header.pathLength < r.patch.size());
    Require(std::memcmp(header.relativePath, r.patch.data() + path, header.pathLength) == 0);
    Require(r.patch[path + header.pathLength] == 0 &&
            std::strlen(header.relativePath) == header.pathLength);
    Require(r.At(after) == path + header.pathLength + 1);
}

int ReadFromOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const Bytes& old = *static_cast<const Bytes*>(context);
    Require(uint64_t(offset) + size <= old.size());
    std::memcpy(to, old.data() + offset, size);
    return 1;
}

// The body carried out again over the same bytes in memory, whole: the
// window must hand on exactly what the bytes in place hold.
template <typename Run>
void SameInMemory(const Reading& r, const PatchCursor& body, int ran, const MemoryWriter& writer,
                  Run run) {
    // A refused write is counted in pieces, which differ between the two.
    if (writer.refuseAt != 0)
        return;
    PatchCursor whole = {r.patch.data() + r.At(body), r.patch.data() + r.patch.size()};
    MemoryWriter again{0};
    Require(run(&whole, &again) == ran && again.written == writer.written);
}

// Carries out a patch body and skips it from the same place: where both
// succeed they end at the same byte. The one thing only the ops see is a
// copy op whose range leaves the old file.
void CheckPatchBody(const Reading& r, const PatchCursor& body, const Bytes& old, unsigned refuseAt,
                    int skipped, const PatchCursor& skip) {
    const OldFileAccess access = {ReadFromOld, const_cast<Bytes*>(&old), uint32_t(old.size())};
    const uint32_t bufferSize = 1 + refuseAt;
    auto run = [&](PatchCursor* c, MemoryWriter* w) {
        Bytes buffer(bufferSize);
        return RunPatchOps(c, &access, buffer.data(), bufferSize, WriteToMemory, w);
    };
    PatchCursor ops = body;
    MemoryWriter writer{refuseAt};
    const int ran = run(&ops, &writer);
    SameInMemory(r, body, ran, writer, run);
    Require(r.At(ops) >= r.At(body) && r.At(ops) <= r.patch.size());
    if (ran != PatchDataError) {
        Require(ran == (writer.refused ? PatchWriteFailed : PatchOk));
        Require(skipped == PatchOk && r.At(ops) == r.At(skip));
        return;
    }
    if (skipped != PatchOk)
        return;
    const uint64_t end = r.At(ops);
    Require(end - r.At(body) >= 9 && r.patch[end - 9] == OpCopy);
    const uint64_t length = LittleEndian32(&r.patch[end - 8]);
    const uint64_t offset = LittleEndian32(&r.patch[end - 4]);
    Require(offset + length > old.size());
}

// A difference body is checked whole before it writes: refused, it stays
// where it began; carried out, it ends where the skip ends. Only the skip
// may pass a body whose steps leave the old file.
void CheckDiffBody(const Reading& r, const PatchCursor& body, const Bytes& old, int skipped,
                   const PatchCursor& skip) {
    const OldFileAccess access = {ReadFromOld, const_cast<Bytes*>(&old), uint32_t(old.size())};
    auto run = [&](PatchCursor* c, MemoryWriter* w) {
        Bytes buffer(16);
        return RunDiffBody(c, &access, buffer.data(), 16, WriteToMemory, w);
    };
    PatchCursor diff = body;
    MemoryWriter writer{0};
    const int ran = run(&diff, &writer);
    SameInMemory(r, body, ran, writer, run);
    if (ran == PatchDataError) {
        Require(r.At(diff) == r.At(body) && writer.written.empty());
        return;
    }
    Require(ran == PatchOk && skipped == PatchOk && r.At(diff) == r.At(skip));
}

// A body rebuilt from a base file: its path is read where it stands and
// refused when it leaves the folder, then the difference body after it
// answers as one of its own would.
void CheckBaseBody(const Reading& r, const PatchCursor& body, const Bytes& old, int skipped,
                   const PatchCursor& skip) {
    PatchCursor read = body;
    char path[PathRoom];
    size_t length = 0;
    if (ReadBaseOfBody(&read, path, &length) != PatchOk) {
        Require(r.At(read) == r.At(body) && skipped == PatchDataError);
        return;
    }
    Require(strlen(path) == length &&
            std::memcmp(path, r.patch.data() + r.At(body) + 1, length) == 0 &&
            r.At(read) == r.At(body) + length + 2 && r.At(read) <= r.At(body) + CursorLeft(&body));
    if (!IsContainedRelativePath(path)) {
        Require(skipped == PatchDataError);
        return;
    }
    if (!IsDiffBodyKind(PeekBodyKind(&read))) {
        Require(skipped == PatchDataError);
        return;
    }
    CheckDiffBody(r, read, old, skipped, skip);
}

void CheckAttachedBody(const Reading& r, const PatchCursor& body, int skipped,
                       const PatchCursor& skip) {
    PatchCursor read = body;
    PatchCursor bytes;
    uint32_t size = 0;
    int result = ReadAttachedBody(&read, &bytes, &size);
    Require(result == skipped);
    if (result != PatchOk) {
        Require(r.At(read) == r.At(body));
        return;
    }
    const uint64_t at = r.At(body);
    Require(r.At(bytes) == at + 5 && size == LittleEndian32(&r.patch[at + 1]));
    Require(r.At(read) == at + 5 + size && r.At(read) == r.At(skip));
    MemoryWriter writer{0};
    Require(CursorCopy(&bytes, size, WriteToMemory, &writer) == 1);
    Require(writer.written == Bytes(r.patch.begin() + at + 5, r.patch.begin() + at + 5 + size));
}

} // namespace

int FuzzPatchData(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const uint8_t choice = in.Byte();
    const unsigned refuseAt = choice & 0x0F;
    // Through a window of 24 to 38 bytes (0 of the high bits: in memory),
    // with a scratch part of a byte to a few.
    const unsigned window = choice >> 4;
    const Bytes old = in.Take(in.U16());
    const Bytes patch = in.Rest();
    Reading r(patch, window ? WindowSize{22 + window, 16 * window} : WindowSize{0, 0});

    PatchCursor cursor = r.windows.CursorOver(patch);
    unsigned count = 0;
    if (ReadPatchCount(&cursor, &count) != PatchOk) {
        Require(patch.size() < 4 && r.At(cursor) == 0);
        return 0;
    }
    Require(r.At(cursor) == 4 && count == (LittleEndian32(patch.data()) & 0xFFFF));
    int entries = 0;
    for (unsigned n = 0; n < count; ++n) {
        const uint64_t entry = r.At(cursor);
        PatchEntryHeader header;
        if (ReadEntryHeader(&cursor, &header) != PatchOk) {
            Require(r.At(cursor) == entry);
            break;
        }
        CheckHeader(r, entry, header, cursor);
        ++entries;
        PatchCursor skip = cursor;
        const int skipped = SkipEntryBody(&skip);
        Require(r.At(skip) >= r.At(cursor) && r.At(skip) <= patch.size());
        const int kind = PeekBodyKind(&cursor);
        Require(kind == (r.At(cursor) < patch.size() ? patch[r.At(cursor)] : -1));
        if (kind == BodyAttached)
            CheckAttachedBody(r, cursor, skipped, skip);
        else if (IsDiffBodyKind(kind))
            CheckDiffBody(r, cursor, old, skipped, skip);
        else if (kind == BodyBaseDiff)
            CheckBaseBody(r, cursor, old, skipped, skip);
        else
            CheckPatchBody(r, cursor, old, refuseAt, skipped, skip);
        if (skipped != PatchOk)
            break;
        cursor = skip;
    }
    return entries;
}
