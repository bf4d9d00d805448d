// A typed model of the patch data (Patch.dat) and its writer. The byte
// layout is drawn in format/patch_data.h, whose constants this writer uses;
// the applier reads exactly what PatchDataWriter writes.
#pragma once
#include "format/patch_data.h"

#include <cstdint>
#include <string>
#include <vector>

// One operation of a patch body. A copy op takes `length` bytes of the old file
// from `offset`; an insert op carries its literal bytes.
struct PatchOp {
    enum Kind : uint8_t { Copy = OpCopy, Insert = OpInsert };
    Kind kind = Copy;
    uint32_t length = 0;        // copy ops only; an insert op's length is bytes.size()
    uint32_t offset = 0;        // copy ops only
    std::vector<uint8_t> bytes; // insert ops only

    static PatchOp CopyOf(uint32_t length, uint32_t offset);
    static PatchOp InsertOf(std::vector<uint8_t> bytes);
};

struct PatchEntry {
    uint32_t oldCrc = 0;        // attached entries store 0
    uint32_t newCrc = 0;        // attached entries: the checksum of the attached bytes
    uint64_t creationTime = 0;  // FILETIME as one number
    uint64_t lastWriteTime = 0; // FILETIME as one number
    std::string relativePath;   // "\dir\file", relative to the destination folder
    bool attached = false;
    std::vector<uint8_t> attachedBytes; // attached entries
    std::vector<PatchOp> ops;           // patched entries; the end byte is implied
    // Patched entries: when not empty, the whole body as it is written (a
    // difference body, format/diff_body_writer.h) in place of the ops.
    std::vector<uint8_t> body;

    // An attached entry whose new checksum is computed from the bytes.
    static PatchEntry Attached(std::string relativePath, std::vector<uint8_t> bytes,
                               uint64_t creationTime = 0, uint64_t lastWriteTime = 0);
};

// The most entries a Patch.dat can hold: the reader uses the count's low 16 bits.
constexpr size_t MaxPatchEntries = PatchCountMask;

// Appends one entry's bytes (header, path, body) to out.
void AppendPatchEntry(std::vector<uint8_t>& out, const PatchEntry& entry);
// How many bytes AppendPatchEntry appends for the entry, counted without
// writing them.
uint64_t PatchEntrySize(const PatchEntry& entry);

// Patch.dat written entry by entry as a diff hands them over, so that no
// list of all entries is held: the count first, filled in by Finish, then
// the entries. The writer owns the limits of the format: at most
// MaxPatchEntries entries, and less than 4 GiB in all.
class PatchDataWriter {
  public:
    PatchDataWriter();
    // Throws std::length_error for an entry past MaxPatchEntries or one that
    // would make the data 4 GiB or larger, std::invalid_argument for a path
    // with a zero byte; the data is then as it was.
    void Add(const PatchEntry& entry);
    size_t Count() const { return count_; }
    // The whole Patch.dat; the writer starts afresh.
    std::vector<uint8_t> Finish();

  private:
    std::vector<uint8_t> bytes_;
    size_t count_ = 0;
};
