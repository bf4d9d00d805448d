#include "diff/windowed_entry.h"

#include "diff/entry_body.h"
#include "diff/stretch_parse.h"
#include "diff/windowed_match.h"
#include "format/crc32.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file read at any offset, one range at a time.
class FileRanges {
  public:
    explicit FileRanges(const fs::path& path) : path_(path), in_(path, std::ios::binary) {
        if (!in_)
            throw std::runtime_error("'" + path.string() + "': cannot be read");
        size_ = fs::file_size(path);
    }
    uint64_t Size() const { return size_; }
    void Read(uint64_t offset, size_t size, uint8_t* into) {
        in_.clear();
        in_.seekg(std::streamoff(offset));
        in_.read(reinterpret_cast<char*>(into), std::streamsize(size));
        if (!in_ || size_t(in_.gcount()) != size)
            throw std::runtime_error("'" + path_.string() + "': cannot be read");
    }

  private:
    fs::path path_;
    std::ifstream in_;
    uint64_t size_ = 0;
};

const size_t PassBytes = size_t(8) << 20;

// One large pair at a time: each holds the memory of a window (a few times
// the window's size), and the files of a tree are diffed side by side. The
// windows of that pair still share the threads.
std::mutex OneLargePair;

} // namespace

bool MakeWindowedPatchEntry(const std::string& relativePath, const fs::path& oldPath,
                            const fs::path& newPath, const MatchSettings& match,
                            PatchEntry& entry) {
    const std::lock_guard<std::mutex> lock(OneLargePair);
    FileRanges oldFile(oldPath), newFile(newPath);
    for (FileRanges* f : {&oldFile, &newFile})
        if (f->Size() >> 32 != 0)
            throw std::runtime_error("a file of 4 GiB or more cannot be patched");

    // One pass over both files: the checksums, whether they differ at all,
    // the old file's anchors and how often each value occurs in the new one.
    OldAnchors anchors(match);
    uint64_t count[256] = {};
    uint32_t oldCrc = 0xFFFFFFFFu, newCrc = 0xFFFFFFFFu;
    bool same = oldFile.Size() == newFile.Size();
    std::vector<uint8_t> oldPiece(PassBytes), newPiece(PassBytes);
    for (uint64_t at = 0; at < std::max(oldFile.Size(), newFile.Size()); at += PassBytes) {
        const size_t oldSize =
            size_t(std::min<uint64_t>(PassBytes, oldFile.Size() - std::min(at, oldFile.Size())));
        const size_t newSize =
            size_t(std::min<uint64_t>(PassBytes, newFile.Size() - std::min(at, newFile.Size())));
        if (oldSize > 0) {
            oldFile.Read(at, oldSize, oldPiece.data());
            oldCrc = CrcUpdate(oldCrc, oldPiece.data(), oldSize);
            anchors.Feed(oldPiece.data(), oldSize);
        }
        if (newSize > 0) {
            newFile.Read(at, newSize, newPiece.data());
            newCrc = CrcUpdate(newCrc, newPiece.data(), newSize);
            for (size_t i = 0; i < newSize; i++)
                count[newPiece[i]]++;
        }
        same = same && std::memcmp(oldPiece.data(), newPiece.data(), oldSize) == 0;
    }
    if (same)
        return false;
    std::vector<uint8_t>().swap(oldPiece);
    std::vector<uint8_t>().swap(newPiece);
    anchors.Finish();

    uint32_t literalCost[256];
    LiteralCostsOfCounts(count, newFile.Size(), literalCost);
    WindowedPair pair;
    pair.oldSize = oldFile.Size();
    pair.newSize = newFile.Size();
    pair.readOld = [&](uint64_t offset, size_t size, uint8_t* into) {
        oldFile.Read(offset, size, into);
    };
    pair.readNew = [&](uint64_t offset, size_t size, uint8_t* into) {
        newFile.Read(offset, size, into);
    };
    entry.relativePath = relativePath;
    entry.oldCrc = ~oldCrc;
    entry.newCrc = ~newCrc;
    entry.body.clear();
    // A difference body is a byte for every byte of the new file, held in
    // memory until it is written: a 32-bit builder has not the room.
    if (match.copyInsertOnly || sizeof(void*) < 8) {
        entry.ops = MatchWindows(pair, anchors, literalCost, match);
        return true;
    }
    // The count of entries, this entry's header and its path come before
    // the body in the patch data.
    const uint64_t before = 4 + PatchEntryHeaderSize + relativePath.size() + 1;
    const uint64_t largestBody =
        match.largestPatchData > before ? match.largestPatchData - before : 0;
    WindowedBodies found =
        MatchWindowsWithDiffBody(pair, anchors, literalCost, match, largestBody, DiffPartsCost);
    entry.ops = std::move(found.ops);
    ChooseWindowedBody(entry, std::move(found.diffBody));
    return true;
}
