/*
 * Turns an inspected package into inspect's report, once as aligned text lines and once as ordered
 * JSON with the same facts under fixed keys. Both read the two stream records, the stream-1 files
 * and the patch listing, and both count the bytes after the package as the file size minus
 * packageEnd. HexCrc formats every checksum they show. A listing error is reported after the
 * entries the walk did reach.
 */
#include "report/inspect_report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

// %08x pads with zeros, so 0x1a2b gives "00001a2b". Nine chars hold the eight digits and the
// terminator.
std::string HexCrc(uint32_t crc) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", crc);
    return text;
}

namespace {

// Formats one printf-style line and adds a newline. vsnprintf cuts any text beyond 1023 characters
// to fit the buffer.
std::string Line(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text) + "\n";
}

} // namespace

std::string InspectText(const InspectedPackage& package) {
    const PackageContentsRead& c = package.contents;
    std::string out = Line("package %s: %zu bytes, the package at offset %d", package.path.c_str(),
                           package.fileSize, static_cast<int>(PackageOffset));
    for (const PackageStreamContents& s : c.streams)
        out += Line("record %d at %zu: R %u, U %u, bzip2 stream of %u bytes", s.index, s.offset,
                    s.recordSize, s.uncompressedSize, s.streamSize);
    // Whatever follows record 2 in the file is counted here.
    out += Line("after the package: %zu bytes (a signature, when the exe is signed)",
                package.fileSize - c.packageEnd);
    out += Line("stream 1: %zu files", c.streams[0].files.size());
    for (const AttachmentFile& f : c.streams[0].files)
        out += Line("  %-14s %10zu bytes", f.name.c_str(), f.content.size());
    const PatchListing& p = package.patch;
    out += Line("stream 2: Patch.dat of %zu bytes, %u entries", c.patchData.size(), p.count);
    // The kind column is as wide as its widest value ("diff from" names a
    // path of any length), so that every row's columns stand under the
    // header's.
    std::vector<std::string> kinds;
    // The width starts at the header word's length, 4. A kind such as "diff from \bin\a.dll", 20
    // characters, widens every row's kind column to 20.
    int kindWidth = static_cast<int>(std::strlen("kind"));
    for (const PatchEntryListing& e : p.entries) {
        // Each kind is worked out once and kept by index, so the row loop below reuses it.
        kinds.push_back(EntryKindName(e));
        kindWidth = std::max(kindWidth, static_cast<int>(kinds.back().size()));
    }
    out += Line("  %-*s %-8s %-8s %6s %6s %12s %12s %12s  %s", kindWidth, "kind", "old crc",
                "new crc", "copy", "insert", "copied", "inserted", "body", "path");
    for (size_t i = 0; i < p.entries.size(); ++i) {
        const PatchEntryListing& e = p.entries[i];
        // An attached entry's old checksum prints as "-", matching the empty string in JSON.
        // 64-bit counts are cast to unsigned long long to match %llu.
        out += Line(
            "  %-*s %-8s %-8s %6zu %6zu %12llu %12llu %12zu  %s", kindWidth, kinds[i].c_str(),
            e.attached ? "-" : HexCrc(e.oldCrc).c_str(), HexCrc(e.newCrc).c_str(), e.copyOps,
            e.insertOps, static_cast<unsigned long long>(e.copiedBytes),
            static_cast<unsigned long long>(e.insertedBytes), e.bodySize, e.relativePath.c_str());
    }
    // The error line comes after the rows, which cover only the entries read before the walk
    // stopped.
    if (!p.error.empty())
        out += Line("patch data error: %s", p.error.c_str());
    return out;
}

// ordered_json keeps keys in insertion order, so scripts see the same layout each run.
nlohmann::ordered_json InspectJson(const InspectedPackage& package) {
    const PackageContentsRead& c = package.contents;
    nlohmann::ordered_json j;
    j["package"] = package.path;
    j["size"] = package.fileSize;
    j["offset"] = static_cast<int>(PackageOffset);
    j["records"] = nlohmann::ordered_json::array();
    for (const PackageStreamContents& s : c.streams)
        j["records"].push_back({{"index", s.index},
                                {"offset", s.offset},
                                {"recordSize", s.recordSize},
                                {"uncompressedSize", s.uncompressedSize},
                                {"streamSize", s.streamSize}});
    j["bytesAfterPackage"] = package.fileSize - c.packageEnd;
    j["stream1"] = nlohmann::ordered_json::array();
    for (const AttachmentFile& f : c.streams[0].files)
        j["stream1"].push_back({{"name", f.name}, {"size", f.content.size()}});
    const PatchListing& p = package.patch;
    nlohmann::ordered_json patch;
    patch["size"] = c.patchData.size();
    patch["count"] = p.count;
    // Both counts appear, the raw field and the count as read, so a script can see when they
    // disagree.
    patch["storedCount"] = p.storedCount;
    patch["entries"] = nlohmann::ordered_json::array();
    for (const PatchEntryListing& e : p.entries) {
        nlohmann::ordered_json entry;
        entry["path"] = e.relativePath;
        entry["kind"] = EntryKindName(e);
        entry["oldCrc"] = e.attached ? "" : HexCrc(e.oldCrc);
        entry["newCrc"] = HexCrc(e.newCrc);
        entry["copyOps"] = e.copyOps;
        entry["insertOps"] = e.insertOps;
        entry["copiedBytes"] = e.copiedBytes;
        entry["insertedBytes"] = e.insertedBytes;
        entry["newSize"] = e.newSize;
        entry["bodySize"] = e.bodySize;
        patch["entries"].push_back(entry);
    }
    // error appears only when the walk stopped early.
    if (!p.error.empty())
        patch["error"] = p.error;
    j["patchData"] = patch;
    return j;
}
