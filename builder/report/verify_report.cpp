/*
 * Turns a verify run, the replayed patch data plus the optional comparison with the new folder,
 * into text for people and JSON for scripts, and decides whether verify found anything. The text
 * gives each predicted log line, a count per outcome text, the overwrite prompts the run would
 * show, and the paths that differ, are missing or stay behind. The JSON holds each entry's result
 * code and clean flag, and sets ok to the inverse of VerifyFound.
 */
#include "report/verify_report.h"

#include "format/entry_result.h"

#include <cstdio>
#include <map>

namespace {

// -1 and -2 are the two stopping states; any other value reads as "completes".
const char* RunOutcome(int runState) {
    switch (runState) {
    case -1:
        return "stops on a failure of the main file and rolls back";
    case -2:
        return "stops on a data error and rolls back";
    default:
        return "completes";
    }
}

// Drops one leading backslash, so "\bin\a.dll" prints as "bin\a.dll". On an empty path, path[0] is
// the terminator, so it prints empty.
std::string JoinPaths(const std::vector<std::string>& paths, const char* what) {
    std::string out;
    for (const std::string& path : paths)
        out += std::string("  ") + what + ": " + path.substr(path[0] == '\\' ? 1 : 0) + "\n";
    return out;
}

} // namespace

// Something is found when the run stopped or any reached entry is not clean, or when a comparison
// was asked for and files differ or are missing. Left-over files alone do not count.
bool VerifyFound(const VerifiedPackage& v) {
    return !v.replay.AllClean() || (v.comparison && !v.comparison->Same());
}

std::string VerifyText(const VerifiedPackage& v) {
    const ReplayResult& r = v.replay;
    std::string out;
    for (const EntryReplay& entry : r.entries)
        out += entry.logLine + "\n";
    // Outcomes in the order the applier's table gives them.
    std::map<std::string, size_t> counts;
    size_t clean = 0, asks = 0;
    for (const EntryReplay& entry : r.entries) {
        counts[BuiltInLogText(entry.result)]++;
        // An entry is clean when its result has no EntryNotClean bit.
        clean += (entry.result & EntryNotClean) == 0;
        asks += entry.asksUser;
    }
    // count is the entries in the patch data and entries.size() those reached, so 10 with 4
    // reached means the run stopped at the fourth.
    out += "verify: " + std::to_string(r.count) + " entries, " + std::to_string(r.entries.size()) +
           " reached, " + std::to_string(clean) + " clean; the run " + RunOutcome(r.runState) +
           "\n";
    for (const auto& [text, count] : counts)
        out += "  " + std::to_string(count) + " x " + text + "\n";
    if (asks > 0)
        out += "verify: " + std::to_string(asks) +
               " existing file(s) would be overwritten only if the user answers Yes (Silence=0)\n";
    // Differing and missing paths are listed in both branches. Left-over paths never make the
    // folders count as unequal.
    if (v.comparison) {
        const FolderComparison& c = *v.comparison;
        if (c.Same())
            out += "verify: every file comes out as in the new folder, byte for byte (" +
                   std::to_string(c.equal) + " files)\n";
        else
            out += "verify: " + std::to_string(c.differing.size() + c.missing.size()) +
                   " file(s) do not come out as in the new folder\n";
        out += JoinPaths(c.differing, "differs");
        out += JoinPaths(c.missing, "missing");
        out += JoinPaths(c.leftOver, "left in place (the update cannot remove it)");
    }
    return out;
}

nlohmann::ordered_json VerifyJson(const VerifiedPackage& v) {
    const ReplayResult& r = v.replay;
    nlohmann::ordered_json j;
    j["package"] = v.path;
    j["old"] = v.oldFolder;
    j["mainFile"] = v.settings.mainFile;
    j["count"] = r.count;
    j["entries"] = nlohmann::ordered_json::array();
    for (const EntryReplay& e : r.entries) {
        char code[8];
        // Only the low 16 bits show, as four uppercase hex digits: 0x10002 gives "0x0002". Eight
        // chars hold those seven and the terminator.
        std::snprintf(code, sizeof code, "0x%04X", e.result & 0xFFFF);
        // kind is only "attached" or "patched" here, so difference bodies show as patched.
        j["entries"].push_back({{"path", e.relativePath},
                                {"kind", e.attached ? "attached" : "patched"},
                                {"result", code},
                                {"clean", (e.result & EntryNotClean) == 0},
                                {"logLine", e.logLine}});
    }
    j["runState"] = r.runState;
    j["run"] = RunOutcome(r.runState);
    if (v.comparison) {
        const FolderComparison& c = *v.comparison;
        j["new"] = {{"same", c.Same()},
                    {"equal", c.equal},
                    {"differing", c.differing},
                    {"missing", c.missing},
                    {"leftOver", c.leftOver}};
    }
    j["ok"] = !VerifyFound(v);
    return j;
}
