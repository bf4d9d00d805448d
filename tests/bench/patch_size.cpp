// The size of the patch data of two folders, where its bytes go, and the
// proof that it rebuilds the new folder.
//   patch_size [--mode cheapest|greedy] [--copy-insert-only] [--threads N] [--main NAME]
//              --out FILE OLD NEW
//     diffs the folders, writes the patch data to FILE and prints its size
//     compressed as the package compresses it; nothing else, so that the
//     time and memory of the process are those of making it
//   patch_size --prove FILE OLD NEW
//     reads FILE back with the applier's own reader, rebuilds every entry
//     from the old folder byte for byte, and prints where its bytes go
// Prints one line of key=value figures. Exit 1 when the proof fails.
#include "cli/process_memory.h"
#include "diff/folder_diff.h"
#include "diff/tree_listing.h"
#include "format/package_writer.h"
#include "package/package_files.h"
#include "format/crc32.h"
#include "format/base_diff_body.h"
#include "format/diff_body.h"
#include "format/diff_body_writer.h"
#include "format/patch_data.h"

#include <bzlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <string>

namespace {

using Bytes = std::vector<uint8_t>;

// Folds ASCII letters only, other bytes unchanged, so relative paths match without regard to case
// when old files, new files and bases are paired.
std::string Lower(std::string t) {
    for (char& c : t)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return t;
}

// The old-file reader for the runners: copies size bytes at offset from the old file held in
// memory, and always reports 1.
int ReadOld(void* context, uint32_t offset, uint8_t* to, uint32_t size) {
    std::memcpy(to, static_cast<const Bytes*>(context)->data() + offset, size);
    return 1;
}

// The sink for rebuilt bytes: appends each piece to the Bytes behind context and always reports 1,
// which CursorCopy's result is checked against.
int Collect(void* context, const uint8_t* bytes, uint32_t size) {
    static_cast<Bytes*>(context)->insert(static_cast<Bytes*>(context)->end(), bytes, bytes + size);
    return 1;
}

// The patch data split by what its bytes are, each part compressed alone:
// what each kind of byte costs once compressed, near enough.
struct Split {
    Bytes copies, insertHeaders, literals, entryHeaders, attached;
    size_t copyOps = 0, insertOps = 0;
    // Difference bodies: their controls, difference bytes and literal bytes.
    Bytes diffControls, differences, diffLiterals;
    size_t diffEntries = 0, diffSteps = 0, callEntries = 0; // callEntries: calls turned
};

// Walks the serialized layout by hand, trusting it: ProveFile runs Prove on the same data first,
// so a malformed file throws there before this reads it. Each byte read goes to one stream.
Split SplitPatchData(const Bytes& data) {
    Split s;
    // The first four bytes are the entry count, kept with the headers.
    const uint8_t* p = data.data() + 4;
    const uint8_t* end = data.data() + data.size();
    s.entryHeaders.assign(data.begin(), data.begin() + 4);
    while (p < end) {
        const uint8_t* path = p + PatchEntryHeaderSize;
        // The body begins after the path's terminating zero; the fixed header and the path both
        // count as entry headers.
        const uint8_t* body = path + std::strlen(reinterpret_cast<const char*>(path)) + 1;
        s.entryHeaders.insert(s.entryHeaders.end(), p, body);
        p = body;
        // An attached file: kind byte, a four-byte size read in host byte order, then that many
        // raw bytes.
        if (*p == BodyAttached) {
            uint32_t size;
            std::memcpy(&size, p + 1, 4);
            s.entryHeaders.insert(s.entryHeaders.end(), p, p + 5);
            s.attached.insert(s.attached.end(), p + 5, p + 5 + size);
            p += 5 + size;
            continue;
        }
        if (*p == BodyBaseDiff) {
            // The base path goes with the headers, its difference body below.
            const uint8_t* diff = p + 1 + std::strlen(reinterpret_cast<const char*>(p + 1)) + 1;
            s.entryHeaders.insert(s.entryHeaders.end(), p, diff);
            p = diff;
        }
        // A base difference falls through to here. The shape's offsets count from p: header,
        // controls up to differences, difference bytes up to literals, literal bytes up to end,
        // which is the body's whole length.
        if (IsDiffBodyKind(*p)) {
            PatchCursor body = {p, end};
            DiffBodyShape shape;
            if (ReadDiffBodyShape(&body, UINT64_MAX, &shape) != PatchOk)
                throw std::runtime_error("a difference body that cannot be read");
            s.diffEntries++;
            // Adds 1 only for a body of kind BodyDiffCalls.
            s.callEntries += *p == BodyDiffCalls;
            s.diffSteps += shape.steps;
            s.entryHeaders.insert(s.entryHeaders.end(), p, p + DiffBodyHeaderSize);
            s.diffControls.insert(s.diffControls.end(), p + DiffBodyHeaderSize,
                                  p + shape.differences);
            s.differences.insert(s.differences.end(), p + shape.differences, p + shape.literals);
            s.diffLiterals.insert(s.diffLiterals.end(), p + shape.literals, p + shape.end);
            p += shape.end;
            continue;
        }
        // Otherwise a list of ops ending at OpEnd: a copy is nine bytes, any other op an insert of
        // five header bytes and its literals; a copy and a 100-byte insert add 9, 5 and 100 bytes
        // to their streams.
        while (*p != OpEnd) {
            if (*p == OpCopy) {
                s.copies.insert(s.copies.end(), p, p + 9);
                s.copyOps++;
                p += 9;
            } else {
                uint32_t length;
                std::memcpy(&length, p + 1, 4);
                s.insertHeaders.insert(s.insertHeaders.end(), p, p + 5);
                s.literals.insert(s.literals.end(), p + 5, p + 5 + length);
                s.insertOps++;
                p += 5 + length;
            }
        }
        // The OpEnd byte closes the entry and counts as header.
        s.entryHeaders.push_back(*p++);
    }
    return s;
}

// An empty part counts as 0 bytes, not as the size of an empty compressed stream.
size_t Compressed(const Bytes& part) {
    return part.empty() ? 0 : CompressStream(part).size();
}

// Reads the patch data back with the applier's reader and rebuilds every
// entry from the old folder; the entries must be exactly the files of the
// new folder that are new or changed. Returns the entries proven.
size_t Prove(const Bytes& data, const std::string& oldFolder, const std::string& newFolder) {
    // Files are keyed by lowercased relative path; of two paths that differ only in case, emplace
    // keeps the first listed.
    std::map<std::string, TreeFile> olds, news;
    for (const TreeFile& f : ListTree(oldFolder))
        olds.emplace(Lower(f.relativePath), f);
    for (const TreeFile& f : ListTree(newFolder))
        news.emplace(Lower(f.relativePath), f);
    // expected counts new files absent from the old folder or with different bytes; unchanged
    // files must have no entry.
    size_t expected = 0;
    for (const auto& [key, f] : news) {
        const auto old = olds.find(key);
        expected +=
            old == olds.end() || ReadFileBytes(old->second.hostPath) != ReadFileBytes(f.hostPath);
    }
    std::set<std::string> written; // by the entries so far
    PatchCursor cursor = {data.data(), data.data() + data.size()};
    unsigned count = 0;
    // Both a failed read and a wrong count throw.
    if (ReadPatchCount(&cursor, &count) != PatchOk || count != expected)
        throw std::runtime_error("the entry count is " + std::to_string(count) + ", not " +
                                 std::to_string(expected));
    for (unsigned i = 0; i < count; i++) {
        PatchEntryHeader header;
        if (ReadEntryHeader(&cursor, &header) != PatchOk)
            throw std::runtime_error("entry " + std::to_string(i) + " has no header");
        // The header's path must name a file of the new folder; its bytes are what the entry must
        // rebuild.
        const auto wanted = news.find(Lower(header.relativePath));
        if (wanted == news.end())
            throw std::runtime_error(std::string(header.relativePath) +
                                     " is not in the new folder");
        const Bytes newBytes = ReadFileBytes(wanted->second.hostPath);
        Bytes rebuilt;
        // An attached body holds the new file whole; its bytes are copied out as they are.
        if (PeekBodyKind(&cursor) == BodyAttached) {
            PatchCursor bytes;
            uint32_t size;
            if (ReadAttachedBody(&cursor, &bytes, &size) != PatchOk ||
                CursorCopy(&bytes, size, Collect, &rebuilt) != 1)
                throw std::runtime_error(std::string(header.relativePath) + ": bad attached body");
        } else {
            // By default the entry rebuilds from the old file of its own path; a base difference
            // names another old file.
            std::string oldPath = header.relativePath;
            char basePath[PathRoom];
            size_t baseLength;
            if (PeekBodyKind(&cursor) == BodyBaseDiff) {
                if (ReadBaseOfBody(&cursor, basePath, &baseLength) != PatchOk)
                    throw std::runtime_error(std::string(header.relativePath) + ": bad base");
                oldPath = basePath;
                // A base holds its old bytes when no entry before wrote it.
                if (written.count(Lower(oldPath)))
                    throw std::runtime_error(oldPath + ": a base that an earlier entry wrote");
            }
            const auto old = olds.find(Lower(oldPath));
            if (old == olds.end())
                throw std::runtime_error(std::string(header.relativePath) + ": no old file");
            const Bytes oldBytes = ReadFileBytes(old->second.hostPath);
            // The old file must match the header's old checksum before the body runs.
            if (CrcOfBytes(oldBytes.data(), oldBytes.size()) != header.oldCrc)
                throw std::runtime_error(std::string(header.relativePath) + ": old checksum");
            OldFileAccess access = {ReadOld, const_cast<Bytes*>(&oldBytes),
                                    uint32_t(oldBytes.size())};
            // A 64 KiB scratch buffer lent to the runner.
            Bytes buffer(1 << 16);
            // The kind is peeked after ReadBaseOfBody, so for a base difference it is the
            // difference body's own kind.
            const int result = IsDiffBodyKind(PeekBodyKind(&cursor))
                                   ? RunDiffBody(&cursor, &access, buffer.data(),
                                                 uint32_t(buffer.size()), Collect, &rebuilt)
                                   : RunPatchOps(&cursor, &access, buffer.data(),
                                                 uint32_t(buffer.size()), Collect, &rebuilt);
            if (result != PatchOk)
                throw std::runtime_error(std::string(header.relativePath) + ": bad ops");
        }
        // Marked written before the comparison; a failing comparison throws anyway, so the set
        // only matters for later bases.
        written.insert(Lower(header.relativePath));
        // Both must hold: the bytes equal the new file, and the header's new checksum matches
        // them.
        if (rebuilt != newBytes || CrcOfBytes(rebuilt.data(), rebuilt.size()) != header.newCrc)
            throw std::runtime_error(std::string(header.relativePath) +
                                     ": the rebuilt file differs from the new one");
    }
    // Every byte must belong to an entry; anything left over fails the proof.
    if (cursor.pos != cursor.end)
        throw std::runtime_error("bytes after the last entry");
    return count;
}

// The compressed stream must give the patch data back, as the applier unpacks it.
void ProveStream(const Bytes& stream, const Bytes& data) {
    // One byte of spare room: a stream that gives more than the data either reports a size above
    // data.size() or fails with the buffer full, and both are refused.
    Bytes back(data.size() + 1);
    unsigned int size = unsigned(back.size());
    // The last two arguments ask bzip2 for its normal memory use and no messages.
    if (BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(back.data()), &size,
                                   const_cast<char*>(reinterpret_cast<const char*>(stream.data())),
                                   unsigned(stream.size()), 0, 0) != BZ_OK ||
        size != data.size() || std::memcmp(back.data(), data.data(), size) != 0)
        throw std::runtime_error("the compressed stream does not give the patch data back");
}

// Prints the usage and returns 2, the exit code main hands back for bad arguments.
int Usage() {
    std::fputs("usage: patch_size [--mode cheapest|greedy] [--copy-insert-only] [--window BYTES] "
               "[--threads N] "
               "[--main NAME] --out FILE OLD NEW\n"
               "       patch_size --prove FILE OLD NEW\n",
               stderr);
    return 2;
}

// Diffs the folders into patch data, compresses it in blocks cut at DiffSectionCuts, and writes
// the raw data, not the stream, to out; the time covers diffing and compressing but not the write.
int Make(const std::string& oldFolder, const std::string& newFolder, const std::string& mainFile,
         const MatchSettings& match, const std::string& out) {
    BuildCrcTable();
    FolderDiffReport report;
    const auto t0 = std::chrono::steady_clock::now();
    const Bytes data = DiffFoldersToPatchData({oldFolder, newFolder, mainFile}, report, match);
    const Bytes stream = CompressStreamInBlocks(data, DiffSectionCuts(data));
    const auto t1 = std::chrono::steady_clock::now();
    WriteFileBytes(out, data);
    // entries counts patched and attached files from the report.
    std::printf("compressed=%zu raw=%zu entries=%zu seconds=%.2f\n", stream.size(), data.size(),
                report.patched + report.attached, std::chrono::duration<double>(t1 - t0).count());
    return 0;
}

// Runs its checks in order: the compressed stream must decompress to the data, then Prove rebuilds
// every entry, and only then does SplitPatchData walk the layout Prove has accepted; any failure
// throws to main.
int ProveFile(const std::string& file, const std::string& oldFolder, const std::string& newFolder) {
    BuildCrcTable();
    const Bytes data = ReadFileBytes(file);
    const Bytes stream = CompressStreamInBlocks(data, DiffSectionCuts(data));
    ProveStream(stream, data);
    const size_t proven = Prove(data, oldFolder, newFolder);
    const Split split = SplitPatchData(data);
    std::printf("proven=%zu compressed=%zu copy_ops=%zu copy_bz=%zu insert_ops=%zu "
                "insert_header_bz=%zu literal_bytes=%zu literal_bz=%zu entry_header_bz=%zu "
                "attached_bytes=%zu attached_bz=%zu diff_entries=%zu diff_steps=%zu "
                "diff_control_bz=%zu difference_bytes=%zu difference_bz=%zu "
                "diff_literal_bytes=%zu diff_literal_bz=%zu diff_call_entries=%zu\n",
                proven, stream.size(), split.copyOps, Compressed(split.copies), split.insertOps,
                Compressed(split.insertHeaders), split.literals.size(), Compressed(split.literals),
                Compressed(split.entryHeaders), split.attached.size(), Compressed(split.attached),
                split.diffEntries, split.diffSteps, Compressed(split.diffControls),
                split.differences.size(), Compressed(split.differences), split.diffLiterals.size(),
                Compressed(split.diffLiterals), split.callEntries);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    HandLargeBlocksBackWhenFreed(); // as the builder does
    MatchSettings match;
    std::string mainFile, out, prove, folders[2];
    int given = 0;
    // An option that takes a value needs a following argument; without one it falls to the usage.
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--mode" && hasValue) {
            const std::string mode = argv[++i];
            if (mode != "cheapest" && mode != "greedy")
                return Usage();
            match.mode = mode == "greedy" ? MatchMode::Greedy : MatchMode::Cheapest;
        } else if (arg == "--copy-insert-only") {
            match.copyInsertOnly = true;
        } else if (arg == "--window" && hasValue) {
            // every pair matched window by window, windows of this many bytes
            match.windowedFrom = 0;
            match.windowBytes = size_t(std::stoull(argv[++i]));
        } else if (arg == "--threads" && hasValue) {
            match.threads = unsigned(std::stoul(argv[++i]));
        } else if (arg == "--main" && hasValue) {
            mainFile = argv[++i];
        } else if (arg == "--out" && hasValue) {
            out = argv[++i];
        } else if (arg == "--prove" && hasValue) {
            prove = argv[++i];
        } else if (arg[0] != '-' && given < 2) {
            folders[given++] = arg;
        } else {
            return Usage();
        }
    }
    // Exactly one of --out and --prove: both or neither given returns the usage.
    if (given != 2 || out.empty() == prove.empty())
        return Usage();
    // A failed proof or build throws; main prints its message and exits with 1.
    try {
        if (!prove.empty())
            return ProveFile(prove, folders[0], folders[1]);
        return Make(folders[0], folders[1], mainFile, match, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "patch_size: %s\n", e.what());
        return 1;
    }
}
