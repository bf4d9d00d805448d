// What inspect prints about a package: its records, the stream-1 files and
// every patch entry, as text for people and as JSON for scripts.
#pragma once
#include "package/package_reader.h"
#include "package/patch_listing.h"

#include <nlohmann/json.hpp>

#include <string>

struct InspectedPackage {
    std::string path;
    size_t fileSize = 0;
    PackageContentsRead contents;
    PatchListing patch;
};

std::string InspectText(const InspectedPackage& package);
nlohmann::ordered_json InspectJson(const InspectedPackage& package);

// A checksum as inspect and verify show it: eight hex digits.
std::string HexCrc(uint32_t crc);
