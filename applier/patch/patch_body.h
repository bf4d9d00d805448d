// Rebuilding a patched entry's file from its body: copy/insert ops, or a
// difference body (format/diff_body.h).
#pragma once
#include "format/patch_data.h"

// Writes the file the body at the cursor rebuilds out of old[0, oldSize) and
// moves past the body; the results of RunPatchOps.
int RunPatchBody(PatchCursor* cursor, const uint8_t* old, uint32_t oldSize, PatchWriter write,
                 void* context);
