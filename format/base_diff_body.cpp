#include "format/base_diff_body.h"

#include <string.h>

int ReadBaseOfBody(PatchCursor* cursor, const char** basePath, size_t* pathLength) {
    const uint8_t* p = cursor->pos;
    if (p >= cursor->end || *p != BodyBaseDiff)
        return PatchDataError;
    ++p;
    const void* zero = memchr(p, 0, static_cast<size_t>(cursor->end - p));
    if (!zero)
        return PatchDataError;
    *basePath = reinterpret_cast<const char*>(p);
    *pathLength = static_cast<size_t>(static_cast<const uint8_t*>(zero) - p);
    cursor->pos = static_cast<const uint8_t*>(zero) + 1;
    return PatchOk;
}
