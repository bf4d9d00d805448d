#include "format/entry_decision.h"

#include "format/base_diff_body.h"
#include "format/crc32.h"
#include "format/diff_body.h"
#include "format/path_rules.h"

#include <stdlib.h>
#include <string.h>

namespace {

// A rebuilt body's old bytes and literals are gathered in a buffer of this
// size and written a piece at a time: large enough that the writes cost
// little, fixed so that no file's size decides the memory of the run. It is
// taken for the body alone, so that it adds nothing to the applier's exe.
const uint32_t RebuildBufferSize = 1 << 18;

// Brings the cursor past a body that is not applied.
int SkipWith(PatchCursor* cursor, int result) {
    return SkipEntryBody(cursor) == PatchOk ? result : DataError;
}

// The bodies that rebuild the new file from the old one: each kind is told
// by its first byte, and a new kind is dispatched here.
int RebuildFromBody(PatchCursor* cursor, const OldFileAccess* old, PatchWriter write,
                    void* context) {
    const PatchWindow* window = cursor->window;
    const int taken = !window || !window->rebuild;
    uint8_t* buffer = taken ? static_cast<uint8_t*>(malloc(RebuildBufferSize)) : window->rebuild;
    const uint32_t size = taken ? RebuildBufferSize : window->rebuildRoom;
    // Without it nothing can be rebuilt: like a write that fails, the body is
    // passed over and the installed file stays as it is.
    if (!buffer)
        return SkipEntryBody(cursor) == PatchOk ? PatchWriteFailed : PatchDataError;
    int result = IsDiffBodyKind(PeekBodyKind(cursor))
                     ? RunDiffBody(cursor, old, buffer, size, write, context)
                     : RunPatchOps(cursor, old, buffer, size, write, context);
    if (taken)
        free(buffer);
    return result;
}

int DecideAttached(PatchCursor* cursor, const PatchEntryHeader* entry, const EntryFolder* folder) {
    PatchCursor bytes;
    uint32_t size, crc;
    if (ReadAttachedBody(cursor, &bytes, &size) != PatchOk || !CrcOfPatchBytes(&bytes, size, &crc))
        return DataError;
    if (crc != entry->newCrc)
        return AttachedCrcError;
    // A new file appears whole or not at all.
    int kind = folder->targetKind(folder->context);
    if (kind == EntryTargetMissing)
        return folder->placeAttached(folder->context, &bytes, size, 0) ? AttachedAdded
                                                                       : ReplaceFailed;
    // A file that already holds these very bytes (a run of this package that
    // was interrupted, or one that completed) is left alone: overwriting it
    // would only ask the user and stage the new version as an old one.
    if (kind == EntryTargetFile && folder->holdsBytes(folder->context, &bytes, size, entry->newCrc))
        return AlreadyUpdated;
    if (!folder->mayOverwrite(folder->context))
        return AttachedSkipped;
    return folder->placeAttached(folder->context, &bytes, size, 1) ? AttachedOverwritten
                                                                   : ReplaceFailed;
}

// Rebuilds the entry's file from the open old file and the body at the
// cursor, proves it by the new checksum, then puts it in place: placed is
// the outcome then. Closes the old file.
int RebuildOld(PatchCursor* cursor, const PatchEntryHeader* entry, const EntryFolder* folder,
               int existed, int placed) {
    OldFileAccess old;
    if (!folder->accessOld(folder->context, &old)) {
        folder->closeOld(folder->context);
        return SkipWith(cursor, AccessDenied);
    }

    int opened = folder->openRebuilt(folder->context);
    int ops = RebuildFromBody(cursor, &old, folder->writeRebuilt, folder->context);
    folder->closeOld(folder->context);
    folder->closeRebuilt(folder->context);

    // A rebuilt file that cannot be written (a full disk, a folder that
    // refuses new files) is a failure to replace, not bad data: the
    // installed file is untouched either way.
    int result = placed;
    if (ops == PatchDataError)
        result = DataError;
    else if (ops == PatchWriteFailed || !opened)
        result = ReplaceFailed;
    else if (folder->rebuiltCrc(folder->context) != entry->newCrc)
        result = UpdatedCrcError;
    if (result != placed) {
        folder->dropRebuilt(folder->context);
        return result;
    }
    return folder->placeRebuilt(folder->context, existed) ? placed : ReplaceFailed;
}

int DecideRebuilt(PatchCursor* cursor, const PatchEntryHeader* entry, const EntryFolder* folder) {
    uint32_t crc = 0;
    int state = folder->openOld(folder->context, &crc);
    if (state != EntryOldOpen)
        return SkipWith(cursor, state == EntryOldMissing ? OriginalMissing : AccessDenied);
    if (crc != entry->oldCrc) {
        folder->closeOld(folder->context);
        return SkipWith(cursor, crc == entry->newCrc ? AlreadyUpdated : OriginalCrcError);
    }
    return RebuildOld(cursor, entry, folder, 1, FileUpdated);
}

// The target of a body rebuilt from a base file is a new file like an
// attached one; the base, read only, must hold the old checksum.
int DecideFromBase(PatchCursor* cursor, const PatchEntryHeader* entry, const EntryFolder* folder) {
    PatchCursor body = *cursor;
    char basePath[PathRoom];
    size_t baseLength;
    DiffBodyShape shape;
    if (ReadBaseOfBody(&body, basePath, &baseLength) != PatchOk ||
        !IsContainedRelativePath(basePath) ||
        ReadDiffBodyShape(&body, UINT64_MAX, &shape) != PatchOk)
        return DataError;
    const uint64_t newSize = shape.copied + shape.literalBytes;
    int kind = folder->targetKind(folder->context);
    if (kind == EntryTargetFile && newSize <= UINT32_MAX &&
        folder->holdsBytes(folder->context, NULL, static_cast<uint32_t>(newSize), entry->newCrc))
        return SkipWith(cursor, AlreadyUpdated);
    uint32_t crc = 0;
    int state = folder->openBase(folder->context, basePath, &crc);
    if (state != EntryOldOpen)
        return SkipWith(cursor, state == EntryOldMissing ? OriginalMissing : AccessDenied);
    if (crc != entry->oldCrc) {
        folder->closeOld(folder->context);
        return SkipWith(cursor, OriginalCrcError);
    }
    const int existed = kind != EntryTargetMissing;
    if (existed && !folder->mayOverwrite(folder->context)) {
        folder->closeOld(folder->context);
        return SkipWith(cursor, AttachedSkipped);
    }
    *cursor = body; // at the difference body
    return RebuildOld(cursor, entry, folder, existed,
                      existed ? AttachedOverwritten : AttachedAdded);
}

} // namespace

int DecideEntry(PatchCursor* cursor, const EntryFolder* folder) {
    PatchEntryHeader entry;
    if (ReadEntryHeader(cursor, &entry) != PatchOk)
        return DataError;
    // Refused before anything is made: a path that would leave the folder,
    // or one too long for the buffers of the run.
    if (!IsContainedRelativePath(entry.relativePath) || !folder->prepare(folder->context, &entry))
        return DataError;
    if (PeekBodyKind(cursor) == BodyAttached)
        return DecideAttached(cursor, &entry, folder);
    if (PeekBodyKind(cursor) == BodyBaseDiff)
        return DecideFromBase(cursor, &entry, folder);
    return DecideRebuilt(cursor, &entry, folder);
}

int RunStateAfterEntry(int result, int onMainFile) {
    if (result == DataError)
        return RunDataError;
    if (onMainFile && IsMainFileFailure(result))
        return RunMainFileFailed;
    return RunGoing;
}
