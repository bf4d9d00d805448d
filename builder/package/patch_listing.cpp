/*
 * Walks a Patch.dat's bytes entry by entry and records, for each entry, its path, checksums and
 * times, the kind of body it carries, and how much of the new file is copied from the old one or
 * carried in the package. ListPatchData reads the count and each header, sets the attached and
 * difference flags from a peek at the body kind, then hands the same cursor to ListBody, which
 * moves it past the body and fills in the counts. Since the cursor is shared, every body must be
 * walked in full before the next header can be read. A failure stops the walk, keeps the entries
 * already listed and names the entry where it stopped.
 */
#include "package/patch_listing.h"

#include "format/base_diff_body.h"
#include "format/byte_order.h"
#include "format/diff_body.h"
#include "format/patch_data.h"

namespace {

// Picks the walk from the flags ListPatchData set. On success, bodySize is how far the cursor
// moved from the body's start. Any part that does not read returns PatchDataError at once.
int ListBody(PatchCursor* cursor, PatchEntryListing& entry) {
    const uint8_t* start = cursor->pos;
    if (entry.attached) {
        PatchCursor bytes;
        uint32_t size;
        if (ReadAttachedBody(cursor, &bytes, &size) != PatchOk)
            return PatchDataError;
        // An attached body carries the whole new file, so its size counts both as inserted bytes
        // and as the new size. Its bytes are not read here.
        entry.insertedBytes = entry.newSize = size;
    } else if (entry.difference) {
        // A base difference names the file it is made against ahead of its difference shape. That
        // path must pass IsContainedRelativePath, or the body counts as a data error.
        if (PeekBodyKind(cursor) == BodyBaseDiff) {
            char basePath[PathRoom];
            size_t baseLength;
            if (ReadBaseOfBody(cursor, basePath, &baseLength) != PatchOk ||
                !IsContainedRelativePath(basePath))
                return PatchDataError;
            entry.basePath.assign(basePath, baseLength);
        }
        DiffBodyShape shape;
        if (ReadDiffBodyShape(cursor, UINT64_MAX, &shape) != PatchOk)
            return PatchDataError;
        // The control table follows the body header: steps copy lengths of 4 bytes, then steps
        // literal lengths. A step counts as an op only when its length is nonzero, so copy lengths
        // 10, 0, 5 give copyOps 2.
        const uint8_t* copyLengths = cursor->pos + DiffBodyHeaderSize;
        const uint8_t* literalLengths = copyLengths + 4 * size_t(shape.steps);
        for (uint32_t k = 0; k < shape.steps; ++k) {
            entry.copyOps += DiffControlAt(copyLengths, shape.steps, k) > 0;
            entry.insertOps += DiffControlAt(literalLengths, shape.steps, k) > 0;
        }
        entry.turnedCalls = shape.turnedCalls != 0;
        entry.copiedBytes = shape.copied;
        entry.insertedBytes = shape.literalBytes;
        // The new file is the copied bytes plus the literal bytes: 1000 copied and 24 literal make
        // a 1024-byte file.
        entry.newSize = shape.copied + shape.literalBytes;
        // The cursor still stands at the difference header, as the control table's address shows.
        // Adding shape.end therefore moves it past the whole body.
        cursor->pos += shape.end;
    } else {
        // A plain body is a run of ops ended by OpEnd. Every op that is not a copy counts as an
        // insert.
        for (;;) {
            PatchOpRead op;
            if (ReadPatchOp(cursor, &op) != PatchOk)
                return PatchDataError;
            if (op.kind == OpEnd)
                break;
            if (op.kind == OpCopy) {
                entry.copyOps++;
                entry.copiedBytes += op.length;
            } else {
                entry.insertOps++;
                entry.insertedBytes += op.length;
            }
        }
        entry.newSize = entry.copiedBytes + entry.insertedBytes;
    }
    entry.bodySize = static_cast<size_t>(cursor->pos - start);
    return PatchOk;
}

} // namespace

// A base path wins over the other flags, giving "diff from \x" or "diff+calls from \x". Otherwise
// attached comes before difference, and a body that is neither is "patched".
std::string EntryKindName(const PatchEntryListing& entry) {
    const std::string difference = entry.turnedCalls ? "diff+calls" : "diff";
    if (!entry.basePath.empty())
        return difference + " from " + entry.basePath;
    return entry.attached ? "attached" : entry.difference ? difference : "patched";
}

PatchListing ListPatchData(const PackageBytes& patchData) {
    PatchListing listing;
    PatchCursor cursor = {patchData.data(), patchData.data() + patchData.size()};
    // storedCount is the raw 32-bit field, kept beside the count ReadPatchCount gives. With fewer
    // than 4 bytes it stays 0.
    if (patchData.size() >= 4)
        listing.storedCount = ReadU32LE(patchData.data());
    if (ReadPatchCount(&cursor, &listing.count) != PatchOk) {
        listing.error = "the patch data is shorter than its count field";
        return listing;
    }
    // Each header read leaves the cursor at that entry's body, which ListBody must walk before the
    // next header.
    for (unsigned i = 0; i < listing.count; ++i) {
        PatchEntryHeader header;
        if (ReadEntryHeader(&cursor, &header) != PatchOk) {
            listing.error = "entry " + std::to_string(i + 1) + ": the header runs past the end";
            return listing;
        }
        PatchEntryListing entry;
        entry.relativePath.assign(header.relativePath, header.pathLength);
        // The body kind is only peeked at, so ListBody still finds the cursor at the body's start.
        // A base difference counts as a difference too.
        entry.attached = PeekBodyKind(&cursor) == BodyAttached;
        entry.difference =
            IsDiffBodyKind(PeekBodyKind(&cursor)) || PeekBodyKind(&cursor) == BodyBaseDiff;
        entry.oldCrc = header.oldCrc;
        entry.newCrc = header.newCrc;
        entry.creationTime = header.creationTime;
        entry.lastWriteTime = header.lastWriteTime;
        // A failed entry is not added, so entries holds only fully walked ones, and the error
        // names the entry by its 1-based number.
        if (ListBody(&cursor, entry) != PatchOk) {
            listing.error = "entry " + std::to_string(i + 1) + " (" + entry.relativePath +
                            "): an invalid op or a length past the end";
            return listing;
        }
        listing.entries.push_back(entry);
    }
    return listing;
}
