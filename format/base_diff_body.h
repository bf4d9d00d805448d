// The body that rebuilds a file from an installed file at another path: a
// file the new version moved, renamed or copied is carried as its
// difference from the old file it came from, not attached whole.
//
//   +0   u8   5 (BodyBaseDiff; no op byte has this value)
//   +1   base path, zero-terminated, "\dir\file" (relative to the folder,
//        contained like every entry path)
//        a difference body against the base (format/diff_body.h), its first
//        byte 4 or 6
//
// The entry's old checksum is the base file's. The target is made like an
// attached file (created when missing, otherwise overwritten by the same
// rule), the base is read and never written. Portable: no Windows header.
#pragma once
#include "format/patch_cursor.h"

#include <stddef.h>
#include <stdint.h>

enum { BodyBaseDiff = 5 };

// Reads the kind byte and the base path into basePath (PathRoom bytes) and
// moves the cursor to the difference body. PatchDataError when the kind is
// not BodyBaseDiff or the path's zero byte lies past the end or past
// PathRoom; the path is not checked for containment here.
int ReadBaseOfBody(PatchCursor* cursor, char* basePath, size_t* pathLength);
