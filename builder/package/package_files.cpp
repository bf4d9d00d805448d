/*
 * Moves package bytes between disk and memory. WritePackage refuses an output that is the applier,
 * reads and checks the applier, and writes the built package through WriteFileBytes.
 * ReadPackageFolder gathers the stream-1 files, and SameFileContents compares two files.
 */
#include "package/package_files.h"

#include "format/package_format.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

void RefuseOutputOverApplier(const std::string& applierExePath, const std::string& outPath) {
    std::error_code ec;
    // The existence check comes first because equivalent fails when a path does not exist. With
    // the error code set it yields false, so a missing applier passes here and fails only when it
    // is read.
    if (fs::exists(outPath, ec) && fs::equivalent(applierExePath, outPath, ec))
        throw std::runtime_error("the output " + outPath + " is the applier itself");
}

void WritePackage(const std::string& applierExePath,
                  const std::vector<AttachmentFile>& stream1Files,
                  const PackageBytes& patchDataBytes, const std::string& outPath) {
    RefuseOutputOverApplier(applierExePath, outPath);
    PackageBytes applier = ReadFileBytes(applierExePath);
    try {
        // The applier's path is put before CheckApplier's message, so the user sees which file was
        // rejected.
        CheckApplier(applier);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(applierExePath + ": " + e.what());
    }
    WriteFileBytes(outPath, MakePackage(applier, stream1Files, patchDataBytes));
}

std::vector<AttachmentFile> ReadPackageFolder(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        throw std::runtime_error(folder + " is not a folder");
    std::vector<AttachmentFile> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::string name = entry.path().filename().string();
        if (!IsPlainFileName(name.c_str()))
            throw std::runtime_error(entry.path().string() +
                                     ": the name is not a plain file name that Windows can "
                                     "create, so the applier would not write it");
        files.push_back({name, ReadFileBytes(entry.path().string())});
    }
    // Sorted by the byte values of the names, so "B.txt" comes before "a.txt" and the order does
    // not depend on the directory listing.
    std::sort(files.begin(), files.end(),
              [](const AttachmentFile& a, const AttachmentFile& b) { return a.name < b.name; });
    return files;
}

PackageBytes ReadFileBytes(const std::string& path) {
    // Opening at the end lets tellg give the size before the single read of the whole file.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::streamoff size = in.tellg();
    if (size < 0)
        throw std::runtime_error("cannot read " + path);
    PackageBytes bytes(static_cast<size_t>(size));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A short read, as from a file that shrank after its size was taken, is an error rather than a
    // result padded with zeros.
    if (in.gcount() != size)
        throw std::runtime_error("cannot read " + path);
    return bytes;
}

bool SameFileContents(const std::string& a, const std::string& b) {
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    if (!x || !y)
        return false;
    std::vector<char> bx(1 << 16), by(1 << 16);
    // Both streams stop once a short read sets their fail state. Equal files of 70000 bytes
    // compare 65536 bytes, then 4464, and both end together.
    while (x && y) {
        x.read(bx.data(), std::streamsize(bx.size()));
        y.read(by.data(), std::streamsize(by.size()));
        if (x.gcount() != y.gcount() ||
            !std::equal(bx.begin(), bx.begin() + x.gcount(), by.begin()))
            return false;
    }
    // True only when both reached the end in the same round; a file that is a prefix of the other
    // first shows up as a different gcount.
    return !x && !y;
}

void WriteFileBytes(const std::string& path, const PackageBytes& bytes) {
    std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            throw std::runtime_error("cannot create " + temporary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        // Closing before the check catches a failed flush, which the write alone may not report.
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(temporary, ignored);
            throw std::runtime_error("cannot write " + temporary);
        }
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec) {
        // Some runtimes do not rename over an existing file.
        fs::remove(path, ec);
        fs::rename(temporary, path, ec);
    }
    if (ec) {
        // The temporary file is removed, so a failed write leaves no .part file beside the target.
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error("cannot write " + path + ": " + ec.message());
    }
}
