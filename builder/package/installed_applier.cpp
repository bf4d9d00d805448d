/*
 * Finds the applier exe to package with: the one named on the command line, or else the first
 * existing file among the install places, found from the running builder's own folder.
 */
#include "package/installed_applier.h"

#include <filesystem>
#include <stdexcept>

#ifdef _WIN32
#include <windows.h>
#endif

namespace fs = std::filesystem;

namespace {

// The folder of the running builder exe itself, not of the command that
// named it: a symbolic link in a PATH folder leads to the real install.
fs::path BuilderFolder() {
#ifdef _WIN32
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, sizeof path / sizeof path[0]);
    // A length equal to the buffer means the path was cut, so no folder is returned rather than a
    // wrong one.
    if (length == 0 || length >= sizeof path / sizeof path[0])
        return {};
    return fs::path(path).parent_path();
#else
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : self.parent_path();
#endif
}

} // namespace

std::vector<std::string> InstalledApplierPlaces(const std::string& builderFolder) {
    const fs::path folder = builderFolder;
    // For a builder folder of /usr/bin this gives /usr/bin/applier.exe and
    // /usr/share/tarvelion-builder/applier.exe.
    return {(folder / "applier.exe").string(),
            (folder.parent_path() / "share" / "tarvelion-builder" / "applier.exe")
                .lexically_normal()
                .string()};
}

std::string ChooseApplier(const std::string& given) {
    // A given path is returned without checking that it exists.
    if (!given.empty())
        return given;
    const fs::path folder = BuilderFolder();
    std::string tried;
    if (!folder.empty())
        for (const std::string& place : InstalledApplierPlaces(folder.string())) {
            std::error_code error;
            // The error_code form keeps an unreadable place from throwing: it counts as absent and
            // is named in the message.
            if (fs::is_regular_file(place, error))
                return place;
            tried += (tried.empty() ? "" : ", ") + place;
        }
    throw std::runtime_error("no applier exe: give --applier FILE; none is installed with "
                             "this builder (" +
                             (tried.empty() ? std::string("its folder is unknown") : tried) + ")");
}
