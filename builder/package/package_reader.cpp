#include "package/package_reader.h"

#include "format/file_names.h"
#include "format/package_stream.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

void* ZeroedBytes(size_t size) {
    return std::calloc(size, 1);
}

} // namespace

PackageStreamContents ReadPackageStream(const PackageBytes& package, int stream,
                                        size_t packageOffset) {
    PackageStream decoded{};
    int status = DecodePackageStream(package.data(), package.size(), packageOffset, stream,
                                     static_cast<size_t>(-1), ZeroedBytes, &decoded);
    std::unique_ptr<uint8_t, decltype(&std::free)> archive(decoded.archive, &std::free);
    if (status != StreamDecoded)
        throw std::runtime_error("stream " + std::to_string(stream) + ": " +
                                 StreamStatusText(&decoded));
    PackageStreamContents contents;
    contents.index = stream;
    contents.offset = decoded.record.offset;
    contents.recordSize = decoded.record.recordSize;
    contents.uncompressedSize = decoded.record.uncompressedSize;
    contents.streamSize = decoded.record.streamSize;
    size_t position = 0;
    ArchiveEntry entry{};
    int step;
    while ((step = NextArchiveEntry(decoded.archive, decoded.archiveSize, &position, &entry)) ==
           ArchiveEntryRead)
        contents.files.push_back(
            {entry.name, PackageBytes(entry.content, entry.content + entry.size)});
    if (step != ArchiveEnd)
        throw std::runtime_error("stream " + std::to_string(stream) +
                                 ": the archive holds a broken entry after " +
                                 std::to_string(contents.files.size()) + " file(s)");
    return contents;
}

PackageContentsRead ReadPackage(const PackageBytes& package) {
    PackageContentsRead read;
    for (int i = 0; i < 2; ++i)
        read.streams[i] = ReadPackageStream(package, i + 1);
    const PackageStreamContents& last = read.streams[1];
    read.packageEnd = last.offset + RecordSizeFieldBytes + last.recordSize;
    bool found = false;
    for (const AttachmentFile& file : last.files)
        if (file.name == PATCH_DATA_FILE_NAME) {
            read.patchData = file.content;
            found = true;
        }
    if (!found)
        throw std::runtime_error("stream 2 holds no " PATCH_DATA_FILE_NAME);
    return read;
}
