/*
 * Walks the folder recursively and keeps each regular file with its backslash-joined relative
 * path, host path and size, then sorts the list by lowercased path. Any error from the walk ends
 * it and becomes an exception.
 */
#include "diff/tree_listing.h"

#include "base/ascii_case.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

std::vector<TreeFile> ListTree(const std::string& folder) {
    const fs::path root(folder);
    std::error_code error;
    if (!fs::is_directory(root, error))
        throw std::runtime_error("'" + folder + "' is not a folder");
    std::vector<TreeFile> files;
    fs::recursive_directory_iterator it(root, error);
    // An error from any step, the increment included, ends the loop and is thrown below, rather
    // than skipping the entry.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        // Folders are made on the way by the applier, and other kinds of
        // file do not exist on Windows.
        if (!it->is_regular_file(error))
            continue;
        TreeFile file;
        // Each part gains a leading backslash, so "a/b.txt" becomes "\a\b.txt".
        for (const fs::path& part : it->path().lexically_relative(root)) {
            const std::string name = part.string();
            file.backslashInName |= name.find('\\') != std::string::npos;
            file.relativePath += "\\" + name;
        }
        file.hostPath = it->path().string();
        file.size = it->file_size(error);
        files.push_back(file);
    }
    if (error)
        throw std::runtime_error("'" + folder + "': cannot read the folder: " + error.message());
    // std::sort is not stable, so paths equal after ToLower keep no set order.
    std::sort(files.begin(), files.end(), [](const TreeFile& a, const TreeFile& b) {
        return ToLower(a.relativePath) < ToLower(b.relativePath);
    });
    return files;
}
