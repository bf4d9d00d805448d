// A whole Patch.dat from a list of entries, for the tests that write patch
// data by hand. It goes through PatchDataWriter, the builder's own writer,
// so the limits the tests meet are the ones a build meets.
#pragma once
#include "format/patch_writer.h"

#include <cstdint>
#include <vector>

inline std::vector<uint8_t> SerializePatchData(const std::vector<PatchEntry>& entries) {
    PatchDataWriter writer;
    for (const PatchEntry& entry : entries)
        writer.Add(entry);
    return writer.Finish();
}
