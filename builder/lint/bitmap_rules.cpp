// Package.bmp and Splash.bmp: bitmaps the applier loads from its workspace
// with the platform's loader, which takes uncompressed BMP files only.
#include "format/byte_order.h"
#include "format/file_names.h"
#include "lint/lint.h"

namespace {

// Filled in by BitmapProblem as far as it reads, even when it then reports a problem. A negative
// height keeps its sign here and means the rows run top-down.
struct BitmapShape {
    int32_t width = 0;
    int32_t height = 0;
};

// Empty when the loader can take the bitmap, else why not.
std::string BitmapProblem(const PackageBytes& bytes, BitmapShape& shape) {
    const size_t fileHeader = 14;
    // At least the 14-byte file header plus 12 header bytes, the size of the smallest info header,
    // are needed before any field is read.
    if (bytes.size() < fileHeader + 12 || bytes[0] != 'B' || bytes[1] != 'M')
        return "is not a BMP file";
    const uint8_t* info = bytes.data() + fileHeader;
    uint32_t infoSize = ReadU32LE(info);
    uint32_t pixelsAt = ReadU32LE(bytes.data() + 10);
    if (infoSize == 12) { // the old OS/2 header: 16-bit sizes
        // In the 12-byte header the sizes are unsigned 16-bit, so the shape can never be negative;
        // for this form only the pixel offset is compared with the file size.
        shape.width = info[4] | info[5] << 8;
        shape.height = info[6] | info[7] << 8;
        return pixelsAt <= bytes.size() ? "" : "is cut off";
    }
    if (infoSize < 40 || bytes.size() < fileHeader + 40)
        return "has a header the loader does not know";
    shape.width = static_cast<int32_t>(ReadU32LE(info + 4));
    shape.height = static_cast<int32_t>(ReadU32LE(info + 8));
    // These fields sit at offsets 14 and 16 of the 40-byte header, which the size test above
    // guarantees are present.
    const unsigned bits = info[14] | info[15] << 8;
    const uint32_t compression = ReadU32LE(info + 16);
    // 0: BI_RGB; 3: BI_BITFIELDS, uncompressed masks.
    if (compression != 0 && compression != 3)
        return "is compressed (RLE, JPEG or PNG inside a BMP); save it uncompressed";
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "has " + std::to_string(bits) + " bits per pixel";
    // The negation is done in int64_t, so a height of INT32_MIN is taken by its absolute value
    // without overflow.
    const int64_t height = shape.height < 0 ? -int64_t(shape.height) : shape.height;
    // Rows are padded to 32 bits: width 120 at 24 bits gives (2880 + 31) / 32 * 4 = 360 bytes, and
    // width 3 at 1 bit gives 4.
    const uint64_t rowBytes = ((uint64_t(shape.width) * bits + 31) / 32) * 4;
    // All the rows must fit between pixelsAt and the end of the file. A zero or negative width and
    // a zero height give the same message.
    if (shape.width <= 0 || height == 0 || pixelsAt + rowBytes * uint64_t(height) > bytes.size())
        return "is cut off or has no pixels";
    return "";
}

void CheckBitmap(const std::vector<AttachmentFile>& files, const char* name, int width, int height,
                 Findings& findings) {
    const AttachmentFile* file = FindPackageFile(files, name);
    if (!file)
        return;
    BitmapShape shape;
    std::string problem = BitmapProblem(file->content, shape);
    if (!problem.empty()) {
        AddFinding(findings, Severity::Warning, "bitmap", name,
                   std::string("the applier cannot load it: it ") + problem);
        return;
    }
    int32_t shownHeight = shape.height < 0 ? -shape.height : shape.height;
    // A width of 0 skips the size comparison, as the splash call does. Only the absolute height is
    // compared, so a top-down bitmap of the right size passes.
    if (width > 0 && (shape.width != width || shownHeight != height))
        AddFinding(findings, Severity::Warning, "bitmap-size", name,
                   "is " + std::to_string(shape.width) + " x " + std::to_string(shownHeight) +
                       "; the wizard's side panel shows " + std::to_string(width) + " x " +
                       std::to_string(height));
}

} // namespace

void LintBitmaps(const std::vector<AttachmentFile>& packageFiles, Findings& findings) {
    CheckBitmap(packageFiles, PANEL_BITMAP_FILE_NAME, 120, 260, findings);
    CheckBitmap(packageFiles, SPLASH_BITMAP_FILE_NAME, 0, 0, findings);
}
