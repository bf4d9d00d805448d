// One thing lint found: how bad, where, which rule, and what to do about it.
#pragma once
#include <string>
#include <vector>

enum class Severity { Warning, Error };

struct Finding {
    Severity severity = Severity::Warning;
    std::string rule;  // a short stable name, for scripts: "main-file", "bad-name"...
    std::string where; // the file (and line) the finding is about
    std::string message;
};

using Findings = std::vector<Finding>;

inline void AddFinding(Findings& findings, Severity severity, std::string rule, std::string where,
                       std::string message) {
    findings.push_back({severity, std::move(rule), std::move(where), std::move(message)});
}

// Counts of a list of findings.
struct FindingCounts {
    size_t errors = 0;
    size_t warnings = 0;
};
FindingCounts CountFindings(const Findings& findings);
