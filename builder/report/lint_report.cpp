/*
 * Prints lint findings as text lines, a closing summary line and JSON, each in the order the
 * findings come. Every severity other than Error is named "warning". The summary and the JSON both
 * take their counts from CountFindings, so they agree.
 */
#include "report/lint_report.h"

namespace {

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

} // namespace

// Each line reads "error: where: message [rule]".
std::string FindingsText(const Findings& findings) {
    std::string out;
    for (const Finding& f : findings)
        out += std::string(SeverityName(f.severity)) + ": " + f.where + ": " + f.message + " [" +
               f.rule + "]\n";
    return out;
}

std::string FindingsSummary(const Findings& findings) {
    FindingCounts counts = CountFindings(findings);
    return "lint: " + std::to_string(counts.errors) + " error(s), " +
           std::to_string(counts.warnings) + " warning(s)\n";
}

nlohmann::ordered_json FindingsJson(const Findings& findings) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Finding& f : findings)
        list.push_back({{"severity", SeverityName(f.severity)},
                        {"rule", f.rule},
                        {"where", f.where},
                        {"message", f.message}});
    FindingCounts counts = CountFindings(findings);
    return {{"errors", counts.errors}, {"warnings", counts.warnings}, {"findings", list}};
}
