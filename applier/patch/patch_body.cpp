#include "patch/patch_body.h"

#include <windows.h>

#include "format/diff_body.h"

#include <string.h>

// The difference body's old bytes and literals are gathered in a buffer of
// this size and written a piece at a time: large enough that the writes cost
// little, fixed so that no file's size decides the memory of the run. Taken
// from the system for the body alone, so that it adds nothing to the exe.
static const DWORD RebuildBufferSize = 1 << 18;

static int ReadMappedOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    memcpy(to, static_cast<const uint8_t*>(context) + offset, size);
    return 1;
}

int RunPatchBody(PatchCursor* cursor, const uint8_t* old, uint32_t oldSize, PatchWriter write,
                 void* context) {
    if (PeekBodyKind(cursor) != BodyDiff)
        return RunPatchOps(cursor, old, oldSize, write, context);
    OldFileAccess access = {ReadMappedOld, const_cast<uint8_t*>(old), oldSize};
    uint8_t* buffer = static_cast<uint8_t*>(
        VirtualAlloc(NULL, RebuildBufferSize, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    // Without it nothing can be rebuilt: like a write that fails, the body is
    // passed over and the installed file stays as it is.
    if (!buffer)
        return SkipEntryBody(cursor) == PatchOk ? PatchWriteFailed : PatchDataError;
    int result = RunDiffBody(cursor, &access, buffer, RebuildBufferSize, write, context);
    VirtualFree(buffer, 0, MEM_RELEASE);
    return result;
}
