// The package writer's side that touches the disk: whole files read and
// written, the folder of stream-1 files, and a package exe written whole or
// not at all. Every failure throws std::runtime_error naming the file.
#pragma once
#include "format/package_writer.h"

#include <string>
#include <vector>

// Throws when outPath names the applier exe itself, by whatever spelling of
// its path: the package written there would destroy its own input.
void RefuseOutputOverApplier(const std::string& applierExePath, const std::string& outPath);

// MakePackage from and to files; OUT is written whole or not at all.
void WritePackage(const std::string& applierExePath,
                  const std::vector<AttachmentFile>& stream1Files,
                  const PackageBytes& patchDataBytes, const std::string& outPath);

// The stream-1 files of a package folder: the regular files directly in it,
// sorted by name. Throws for a name that is not a plain file name.
std::vector<AttachmentFile> ReadPackageFolder(const std::string& folder);

PackageBytes ReadFileBytes(const std::string& path);
// Whether two files hold the same bytes, read in pieces; false when either
// cannot be read.
bool SameFileContents(const std::string& a, const std::string& b);
// Writes through a temporary file beside path and renames it into place, so
// a failure leaves no half-written file.
void WriteFileBytes(const std::string& path, const PackageBytes& bytes);
