// The patch entry of a pair of files too large to hold in memory, read from
// disk in pieces: the checksums, the anchors of the old file and the counts
// of the new file's bytes in one pass, then the ops window by window
// (windowed_match.h). Such an entry is always in copy/insert ops: a
// difference body holds a byte for every byte it copies, as large as the
// file, and the patch data must stay below 4 GiB.
#pragma once
#include "diff/matcher.h"
#include "format/patch_writer.h"

#include <filesystem>
#include <string>

// Fills entry's checksums, path and ops; false, and entry untouched, when
// the two files hold the same bytes. Both files below 4 GiB. The checksum
// table must be built.
bool MakeWindowedPatchEntry(const std::string& relativePath, const std::filesystem::path& oldPath,
                            const std::filesystem::path& newPath, const MatchSettings& match,
                            PatchEntry& entry);
