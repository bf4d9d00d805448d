// What verify prints: the applier's log lines it predicts, a summary, and
// how the result compares with the new folder; as text and as JSON.
#pragma once
#include "verify/replay.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

struct VerifiedPackage {
    std::string path;
    std::string oldFolder;
    ReplaySettings settings;
    ReplayResult replay;
    std::optional<FolderComparison> comparison; // with --new
};

// The log lines, then the summary lines.
std::string VerifyText(const VerifiedPackage& verified);
nlohmann::ordered_json VerifyJson(const VerifiedPackage& verified);
// 1 when the package would not give a clean run, or not the new folder.
bool VerifyFound(const VerifiedPackage& verified);
