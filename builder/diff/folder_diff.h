// The diff step: an old and a new folder of the program give the entries of
// a Patch.dat. A changed file becomes a patch entry (old and new checksum and
// the ops that rebuild it), a file that only the new folder has becomes an
// attached entry, an unchanged file no entry. Paths are matched without
// regard to case, as Windows does.
#pragma once
#include "diff/matcher.h"
#include "format/patch_writer.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

struct FolderDiffOptions {
    std::string oldFolder;
    std::string newFolder;
    // The program's main file: a file name ("App.exe"), which matches that
    // name in any subfolder, or a relative path ("bin\App.exe"). Its entry is
    // written first. Empty: no main file.
    std::string mainFile;
};

struct FolderDiffReport {
    size_t patched = 0;
    size_t attached = 0;
    size_t unchanged = 0;
    // Files that only the old folder has: the patch data cannot remove them.
    std::vector<std::string> onlyInOld;
    // Things the publisher should know about, one line each.
    std::vector<std::string> warnings;
};

// The copy/insert ops that rebuild newBytes out of oldBytes, as match finds them.
std::vector<PatchOp> PatchOpsOf(const std::vector<uint8_t>& oldBytes,
                                const std::vector<uint8_t>& newBytes,
                                const MatchSettings& match = {});

// The patch entry that rebuilds newBytes out of oldBytes, as the folder diff
// makes it for a changed file: both checksums and the matcher's ops, the
// file times left 0. The checksum table must be built. The body is the cheapest of the ops, a
// difference body and one whole insert, or the ops alone under copyInsertOnly.
PatchEntry MakePatchEntry(const std::string& relativePath, const std::vector<uint8_t>& oldBytes,
                          const std::vector<uint8_t>& newBytes, const MatchSettings& match = {});

struct FileTimes {
    uint64_t creation = 0;  // FILETIME: 100 ns since 1601-01-01 UTC
    uint64_t lastWrite = 0; // FILETIME
};
// The creation and last-write times of a file; where the file system keeps
// no creation time, the last-write time stands in for it.
FileTimes ReadFileTimes(const std::filesystem::path& file);
// Seconds and nanoseconds since 1970 as a FILETIME.
uint64_t UnixTimeToFileTime(int64_t seconds, uint32_t nanoseconds);

// Diffs the folders, several files at a time, and hands every entry, in the
// order of the patch data, to sink (the main file's first, then the new
// files rebuilt from an old file at another path, then the others; each
// group by kind and name, see entry_order.h). Returns the count of entries; fills report. Throws
// std::runtime_error with a message for the publisher on any failure. match
// says how files are matched and on how many threads; the entries are the
// same whatever the threads.
size_t DiffFolders(const FolderDiffOptions& options, FolderDiffReport& report,
                   const std::function<void(const PatchEntry&)>& sink,
                   const MatchSettings& match = {});

// The whole Patch.dat of DiffFolders.
std::vector<uint8_t> DiffFoldersToPatchData(const FolderDiffOptions& options,
                                            FolderDiffReport& report,
                                            const MatchSettings& match = {});
