/*
 * Serializes PatchEntry values into the Patch.dat layout: the little-endian header fields, the
 * zero-terminated path, then an attached body, a prebuilt body or the ops followed by the end
 * byte. PatchEntrySize counts the same bytes without writing them, so it must follow
 * AppendPatchEntry's cases. PatchDataWriter keeps four zero bytes for the count, appends each
 * entry, and Finish stores the count there and starts over.
 */
#include "format/patch_writer.h"

#include "format/byte_order.h"
#include "format/crc32.h"

#include <stdexcept>

namespace {

uint32_t Size32(size_t size, const char* what) {
    // A size that does not fit 32 bits throws std::length_error, with what naming the item in the
    // message.
    if (size > 0xFFFFFFFFu)
        throw std::length_error(std::string(what) + " does not fit 32 bits");
    return static_cast<uint32_t>(size);
}

// The table is process-wide and filled once; the builder may not have filled
// it yet when it first makes an attached entry.
uint32_t ChecksumOf(const std::vector<uint8_t>& bytes) {
    // An entry 1 of zero is taken as a table not yet filled.
    if (CrcTable[1] == 0)
        BuildCrcTable();
    return CrcOfBytes(bytes.data(), bytes.size());
}

} // namespace

PatchOp PatchOp::CopyOf(uint32_t length, uint32_t offset) {
    PatchOp op;
    op.kind = Copy;
    op.length = length;
    op.offset = offset;
    return op;
}

PatchOp PatchOp::InsertOf(std::vector<uint8_t> bytes) {
    PatchOp op;
    op.kind = Insert;
    op.bytes = std::move(bytes);
    return op;
}

PatchEntry PatchEntry::Attached(std::string relativePath, std::vector<uint8_t> bytes,
                                uint64_t creationTime, uint64_t lastWriteTime) {
    PatchEntry e;
    e.relativePath = std::move(relativePath);
    e.attached = true;
    // The checksum is taken before the bytes are moved out of the argument.
    e.newCrc = ChecksumOf(bytes);
    e.attachedBytes = std::move(bytes);
    e.creationTime = creationTime;
    e.lastWriteTime = lastWriteTime;
    return e;
}

void AppendPatchEntry(std::vector<uint8_t>& out, const PatchEntry& entry) {
    // A zero byte inside the path would end it early when the data is read back.
    if (entry.relativePath.find('\0') != std::string::npos)
        throw std::invalid_argument("a relative path cannot hold a zero byte");
    // An attached entry always stores 0 as its old checksum, whatever oldCrc holds.
    AppendU32LE(out, entry.attached ? 0 : entry.oldCrc);
    AppendU32LE(out, entry.newCrc);
    AppendU64LE(out, entry.creationTime);
    AppendU64LE(out, entry.lastWriteTime);
    out.insert(out.end(), entry.relativePath.begin(), entry.relativePath.end());
    out.push_back(0);
    if (entry.attached) {
        out.push_back(BodyAttached);
        AppendU32LE(out, Size32(entry.attachedBytes.size(), "an attached file"));
        out.insert(out.end(), entry.attachedBytes.begin(), entry.attachedBytes.end());
        return;
    }
    // A non-empty body wins over the ops and is written as it is, with no end byte added.
    if (!entry.body.empty()) {
        out.insert(out.end(), entry.body.begin(), entry.body.end());
        return;
    }
    for (const PatchOp& op : entry.ops) {
        out.push_back(op.kind);
        if (op.kind == PatchOp::Copy) {
            AppendU32LE(out, op.length);
            AppendU32LE(out, op.offset);
        } else {
            AppendU32LE(out, Size32(op.bytes.size(), "an insert op"));
            out.insert(out.end(), op.bytes.begin(), op.bytes.end());
        }
    }
    out.push_back(OpEnd);
}

uint64_t PatchEntrySize(const PatchEntry& entry) {
    // The header is 24 bytes plus the path and its zero. For example, "\a.txt" attached with 10
    // bytes gives 24 + 7 + 1 + 4 + 10 = 46.
    uint64_t size = PatchEntryHeaderSize + entry.relativePath.size() + 1;
    if (entry.attached)
        return size + 1 + 4 + entry.attachedBytes.size();
    if (!entry.body.empty())
        return size + entry.body.size();
    for (const PatchOp& op : entry.ops)
        size += op.kind == PatchOp::Copy ? 1 + 4 + 4 : 1 + 4 + op.bytes.size();
    return size + 1; // the end op
}

PatchDataWriter::PatchDataWriter() : bytes_(4, 0) {}

void PatchDataWriter::Add(const PatchEntry& entry) {
    // The limit is checked before anything is appended.
    if (count_ >= MaxPatchEntries)
        throw std::length_error("more than " + std::to_string(MaxPatchEntries) +
                                " changed and new files; the patch data holds no more");
    const size_t before = bytes_.size();
    try {
        AppendPatchEntry(bytes_, entry);
        // Any bit above the low 32 means the data has reached 4 GiB.
        if (uint64_t(bytes_.size()) >> 32 != 0)
            throw std::length_error("the patch data would be 4 GiB or larger");
    } catch (...) {
        // The partly appended entry is cut off and count_ is left as it was, so a throw leaves the
        // data unchanged.
        bytes_.resize(before);
        throw;
    }
    count_++;
}

std::vector<uint8_t> PatchDataWriter::Finish() {
    // The cast cannot lose bits, since Add keeps count_ at or below MaxPatchEntries.
    WriteU32LE(bytes_.data(), static_cast<uint32_t>(count_));
    std::vector<uint8_t> out;
    out.swap(bytes_);
    // A fresh four-byte placeholder is put back for the next count.
    bytes_.assign(4, 0);
    count_ = 0;
    return out;
}
