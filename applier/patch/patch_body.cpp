#include "patch/patch_body.h"

#include "format/diff_body.h"

#include <string.h>

// The difference body's old bytes and literals are gathered here and written
// a piece at a time: large enough that the writes cost little, fixed so that
// no file's size decides the memory of the run.
static uint8_t RebuildBuffer[1 << 18];

static int ReadMappedOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    memcpy(to, static_cast<const uint8_t*>(context) + offset, size);
    return 1;
}

int RunPatchBody(PatchCursor* cursor, const uint8_t* old, uint32_t oldSize, PatchWriter write,
                 void* context) {
    if (PeekBodyKind(cursor) != BodyDiff)
        return RunPatchOps(cursor, old, oldSize, write, context);
    OldFileAccess access = {ReadMappedOld, const_cast<uint8_t*>(old), oldSize};
    return RunDiffBody(cursor, &access, RebuildBuffer, sizeof RebuildBuffer, write, context);
}
