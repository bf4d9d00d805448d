/*
 * Parses a base-diff body's kind byte and base path, leaving the cursor at the difference body.
 */
#include "format/base_diff_body.h"

#include "format/path_rules.h"

int ReadBaseOfBody(PatchCursor* cursor, char* basePath, size_t* pathLength) {
    // Works on a copy so that on failure the caller's cursor stays put.
    PatchCursor c = *cursor;
    const uint8_t* kind = CursorBytes(&c, 1);
    if (!kind || *kind != BodyBaseDiff)
        return PatchDataError;
    CursorSkip(&c, 1);
    if (!CursorTakeString(&c, basePath, PathRoom, pathLength))
        return PatchDataError;
    *cursor = c;
    return PatchOk;
}
