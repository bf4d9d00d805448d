#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "format/base_diff_body.h"
#include "format/diff_body.h"
#include "format/patch_data.h"

#include <cstring>

namespace {

using fuzz::Bytes;
using fuzz::Require;

uint32_t LittleEndian32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

bool Inside(const uint8_t* bytes, uint32_t size, const Bytes& range) {
    return bytes >= range.data() &&
           size <= static_cast<size_t>(range.data() + range.size() - bytes);
}

// The file being rebuilt, kept in memory. Every write must come from the old
// file or from the patch data, and none may follow a refused one.
struct MemoryWriter {
    const Bytes* old;
    const Bytes* patch;
    unsigned refuseAt; // the write that fails, counted from 1; 0 never
    unsigned writes = 0;
    bool refused = false;
    uint64_t written = 0;
};

int WriteToMemory(void* context, const uint8_t* bytes, uint32_t size) {
    MemoryWriter& w = *static_cast<MemoryWriter*>(context);
    Require(!w.refused);
    Require(size > 0);
    Require(Inside(bytes, size, *w.old) || Inside(bytes, size, *w.patch));
    if (++w.writes == w.refuseAt) {
        w.refused = true;
        return 0;
    }
    w.written += size;
    return 1;
}

void CheckHeader(const uint8_t* entry, const PatchEntryHeader& header, const PatchCursor& after,
                 const uint8_t* end) {
    Require(header.oldCrc == LittleEndian32(entry));
    Require(header.newCrc == LittleEndian32(entry + 4));
    Require(header.creationTime ==
            (LittleEndian32(entry + 8) | static_cast<uint64_t>(LittleEndian32(entry + 12)) << 32));
    Require(header.lastWriteTime ==
            (LittleEndian32(entry + 16) | static_cast<uint64_t>(LittleEndian32(entry + 20)) << 32));
    const uint8_t* path = reinterpret_cast<const uint8_t*>(header.relativePath);
    Require(path == entry + PatchEntryHeaderSize && path + header.pathLength < end);
    Require(path[header.pathLength] == 0 && std::strlen(header.relativePath) == header.pathLength);
    Require(after.pos == path + header.pathLength + 1 && after.end == end);
}

// Carries out a patch body and skips it from the same place: where both
// succeed they end at the same byte. The one thing only the ops see is a
// copy op whose range leaves the old file.
void CheckPatchBody(const PatchCursor& body, const Bytes& old, const Bytes& patch,
                    unsigned refuseAt, int skipped, const PatchCursor& skip) {
    PatchCursor run = body;
    MemoryWriter writer{&old, &patch, refuseAt};
    int ran =
        RunPatchOps(&run, old.data(), static_cast<uint32_t>(old.size()), WriteToMemory, &writer);
    Require(run.pos >= body.pos && run.pos <= body.end);
    if (ran != PatchDataError) {
        Require(ran == (writer.refused ? PatchWriteFailed : PatchOk));
        Require(skipped == PatchOk && run.pos == skip.pos);
        return;
    }
    if (skipped != PatchOk)
        return;
    Require(run.pos - body.pos >= 9 && run.pos[-9] == OpCopy);
    const uint64_t length = LittleEndian32(run.pos - 8), offset = LittleEndian32(run.pos - 4);
    Require(offset + length > old.size());
}

int ReadFromOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    const Bytes& old = *static_cast<const Bytes*>(context);
    Require(uint64_t(offset) + size <= old.size());
    std::memcpy(to, old.data() + offset, size);
    return 1;
}

// A difference body is checked whole before it writes: refused, it stays
// where it began; carried out, it ends where the skip ends. Only the skip
// may pass a body whose steps leave the old file.
void CheckDiffBody(const PatchCursor& body, const Bytes& old, int skipped,
                   const PatchCursor& skip) {
    PatchCursor run = body;
    Bytes buffer(16);
    OldFileAccess access = {ReadFromOld, const_cast<Bytes*>(&old), uint32_t(old.size())};
    struct Counter {
        uint64_t bytes = 0;
        static int Write(void* context, const uint8_t*, uint32_t size) {
            static_cast<Counter*>(context)->bytes += size;
            return 1;
        }
    } counter;
    int ran = RunDiffBody(&run, &access, buffer.data(), 16, Counter::Write, &counter);
    if (ran == PatchDataError) {
        Require(run.pos == body.pos && counter.bytes == 0);
        return;
    }
    Require(ran == PatchOk && skipped == PatchOk && run.pos == skip.pos);
}

// A body rebuilt from a base file: its path is read where it stands and
// refused when it leaves the folder, then the difference body after it
// answers as one of its own would.
void CheckBaseBody(const PatchCursor& body, const Bytes& old, int skipped,
                   const PatchCursor& skip) {
    PatchCursor read = body;
    const char* path = nullptr;
    size_t length = 0;
    if (ReadBaseOfBody(&read, &path, &length) != PatchOk) {
        Require(read.pos == body.pos && skipped == PatchDataError);
        return;
    }
    Require(reinterpret_cast<const uint8_t*>(path) == body.pos + 1 && strlen(path) == length &&
            read.pos == body.pos + length + 2 && read.pos <= body.end);
    if (!IsContainedRelativePath(path)) {
        Require(skipped == PatchDataError);
        return;
    }
    if (PeekBodyKind(&read) != BodyDiff) {
        Require(skipped == PatchDataError);
        return;
    }
    CheckDiffBody(read, old, skipped, skip);
}

void CheckAttachedBody(const PatchCursor& body, int skipped, const PatchCursor& skip) {
    PatchCursor read = body;
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    int result = ReadAttachedBody(&read, &bytes, &size);
    Require(result == skipped);
    if (result != PatchOk) {
        Require(read.pos == body.pos);
        return;
    }
    Require(bytes == body.pos + 5 && size == LittleEndian32(body.pos + 1));
    Require(read.pos == bytes + size && read.pos <= body.end && read.pos == skip.pos);
}

} // namespace

int FuzzPatchData(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const unsigned refuseAt = in.Byte() & 0x0F;
    const Bytes old = in.Take(in.U16());
    const Bytes patch = in.Rest();

    PatchCursor cursor{patch.data(), patch.data() + patch.size()};
    unsigned count = 0;
    if (ReadPatchCount(&cursor, &count) != PatchOk) {
        Require(patch.size() < 4 && cursor.pos == patch.data());
        return 0;
    }
    Require(cursor.pos == patch.data() + 4 && count == (LittleEndian32(patch.data()) & 0xFFFF));
    int entries = 0;
    for (unsigned n = 0; n < count; ++n) {
        const uint8_t* entry = cursor.pos;
        PatchEntryHeader header;
        if (ReadEntryHeader(&cursor, &header) != PatchOk) {
            Require(cursor.pos == entry);
            break;
        }
        CheckHeader(entry, header, cursor, cursor.end);
        ++entries;
        PatchCursor skip = cursor;
        const int skipped = SkipEntryBody(&skip);
        Require(skip.pos >= cursor.pos && skip.pos <= cursor.end);
        const int kind = PeekBodyKind(&cursor);
        Require(kind == (cursor.pos < cursor.end ? *cursor.pos : -1));
        if (kind == BodyAttached)
            CheckAttachedBody(cursor, skipped, skip);
        else if (kind == BodyDiff)
            CheckDiffBody(cursor, old, skipped, skip);
        else if (kind == BodyBaseDiff)
            CheckBaseBody(cursor, old, skipped, skip);
        else
            CheckPatchBody(cursor, old, patch, refuseAt, skipped, skip);
        if (skipped != PatchOk)
            break;
        cursor = skip;
    }
    return entries;
}
