// The entries of a Patch.dat as inspect lists them: what each entry is and
// how much of it is copied from the old file or carried in the package.
#pragma once
#include "format/package_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct PatchEntryListing {
    std::string relativePath;
    bool attached = false;
    bool difference = false; // a difference body: copies are its steps, inserts its literals
    bool turnedCalls = false; // ... whose literals' calls are turned (format/call_targets.h)
    std::string basePath;    // a difference body against the file at this path (old checksum its)
    uint32_t oldCrc = 0;
    uint32_t newCrc = 0;
    uint64_t creationTime = 0;  // FILETIME
    uint64_t lastWriteTime = 0; // FILETIME
    size_t copyOps = 0;
    size_t insertOps = 0;
    uint64_t copiedBytes = 0;   // from the old file
    uint64_t insertedBytes = 0; // carried in the package (an attached file's size)
    uint64_t newSize = 0;       // the size of the file the entry makes
    size_t bodySize = 0;        // the body's bytes in the patch data
};

struct PatchListing {
    uint32_t storedCount = 0; // the count field as stored
    unsigned count = 0;       // the entries the applier reads (low 16 bits)
    std::vector<PatchEntryListing> entries;
    // Empty when every entry could be walked; else where and why it stopped.
    std::string error;
};

// "attached", "patched" (copy/insert ops), "diff" (a difference body),
// "diff+calls" (one whose literals' calls are turned), or either followed by
// " from \base\path" (one against the file at another path).
std::string EntryKindName(const PatchEntryListing& entry);

PatchListing ListPatchData(const PackageBytes& patchData);
