// How lint's findings are printed: one line each, "error:" or "warning:",
// the file, the message and the rule; or JSON.
#pragma once
#include "lint/finding.h"

#include <nlohmann/json.hpp>

#include <string>

std::string FindingsText(const Findings& findings);
nlohmann::ordered_json FindingsJson(const Findings& findings);
// The closing line: how many errors and warnings.
std::string FindingsSummary(const Findings& findings);
