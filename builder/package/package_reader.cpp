#include "package/package_reader.h"

#include "format/file_names.h"
#include "format/package_stream.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace {

// The package's bytes as the decoder reads them: by offset, as the applier
// reads its own file.
int ReadPackageBytes(void* source, uint64_t offset, uint8_t* bytes, size_t count) {
    const PackageBytes& package = *static_cast<const PackageBytes*>(source);
    if (offset > package.size() || count > package.size() - offset)
        return 0;
    std::memcpy(bytes, package.data() + offset, count);
    return 1;
}

// Each entry straight into its own file: no buffer of the whole archive
// beside them, which for a package of gigabytes would double the memory.
// An entry is a file only once the decoder says it is whole.
struct CollectedFiles {
    std::vector<AttachmentFile> files;
    AttachmentFile open;
    bool isOpen = false;
};

int BeginFile(void* context, const char* name, uint32_t size) {
    auto& collected = *static_cast<CollectedFiles*>(context);
    collected.open = {name, PackageBytes()};
    // The size is what the archive says, before bzip2's checksums have
    // passed: room for it is taken when it can be had (untouched pages cost
    // nothing), and otherwise the content grows as it comes.
    try {
        collected.open.content.reserve(size);
    } catch (const std::bad_alloc&) {
    }
    collected.isOpen = true;
    return 1;
}

void AddContent(void* context, const uint8_t* bytes, size_t count) {
    PackageBytes& content = static_cast<CollectedFiles*>(context)->open.content;
    content.insert(content.end(), bytes, bytes + count);
}

void EndFile(void* context) {
    auto& collected = *static_cast<CollectedFiles*>(context);
    collected.files.push_back(std::move(collected.open));
    collected.isOpen = false;
}

// The decoder's buffer: half for compressed bytes, half for archive bytes.
const size_t DecodeBufferBytes = 512 * 1024;

} // namespace

PackageStreamContents ReadPackageStream(const PackageBytes& package, int stream,
                                        size_t packageOffset) {
    PackageStream decoded{};
    CollectedFiles collected;
    AttachmentSink sink{&collected, BeginFile, AddContent, EndFile};
    std::vector<uint8_t> buffer(DecodeBufferBytes);
    int status = DecodePackageStreamInPieces(
        ReadPackageBytes, const_cast<PackageBytes*>(&package), package.size(), packageOffset,
        stream, static_cast<size_t>(-1), buffer.data(), buffer.size(), &sink, &decoded);
    if (status != StreamDecoded)
        throw std::runtime_error("stream " + std::to_string(stream) + ": " +
                                 StreamStatusText(&decoded));
    if (collected.isOpen)
        throw std::runtime_error("stream " + std::to_string(stream) +
                                 ": the archive holds a broken entry after " +
                                 std::to_string(collected.files.size()) + " file(s)");
    PackageStreamContents contents;
    contents.index = stream;
    contents.offset = decoded.record.offset;
    contents.recordSize = decoded.record.recordSize;
    contents.uncompressedSize = decoded.record.uncompressedSize;
    contents.streamSize = decoded.record.streamSize;
    contents.files = std::move(collected.files);
    return contents;
}

PackageContentsRead ReadPackage(const PackageBytes& package) {
    PackageContentsRead read;
    for (int i = 0; i < 2; ++i)
        read.streams[i] = ReadPackageStream(package, i + 1);
    PackageStreamContents& last = read.streams[1];
    read.packageEnd = last.offset + RecordSizeFieldBytes + last.recordSize;
    bool found = false;
    // Moved out of stream 2's list rather than copied: the patch data of a
    // file of gigabytes is about as large. Nothing else reads stream 2's
    // files.
    for (AttachmentFile& file : last.files)
        if (file.name == PATCH_DATA_FILE_NAME) {
            read.patchData = std::move(file.content);
            found = true;
        }
    if (!found)
        throw std::runtime_error("stream 2 holds no " PATCH_DATA_FILE_NAME);
    return read;
}
