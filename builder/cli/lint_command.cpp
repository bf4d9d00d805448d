// tarvelion-builder lint: the checks that build runs first, on their own.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "lint/lint.h"
#include "package/package_files.h"
#include "report/lint_report.h"

#include <cstdio>
#include <memory>

// Findings are always printed, whether or not they stop anything. With 0 errors, 2 warnings and
// strict on, the closing line reads "stopped by 0 error(s) and 2 warning(s) (--strict)" and the
// result is ExitFound.
int ReportFindings(const char* command, const Findings& findings, bool strict) {
    std::fputs(FindingsText(findings).c_str(), stderr);
    FindingCounts counts = CountFindings(findings);
    if (counts.errors == 0 && !(strict && counts.warnings > 0))
        return ExitOk;
    PrintNote(command,
              "stopped by " + std::to_string(counts.errors) + " error(s)" +
                  (strict ? " and " + std::to_string(counts.warnings) + " warning(s) (--strict)"
                          : std::string()));
    return ExitFound;
}

namespace {

struct LintOptions {
    std::vector<std::string> olds;
    std::string newFolder, files;
    bool strict = false;
    bool json = false;
};

int RunLint(const LintOptions& o) {
    LintInputs inputs;
    inputs.newFolder = o.newFolder;
    inputs.oldFolders = o.olds;
    inputs.packageFiles = ReadPackageFolder(o.files);
    const Findings findings = LintPackageInputs(inputs);
    // In JSON mode only the JSON goes to stdout and nothing goes to stderr, so a script can parse
    // stdout whole. The exit rule is the same as in ReportFindings.
    if (o.json) {
        PrintOut(FindingsJson(findings).dump(2) + "\n");
        FindingCounts counts = CountFindings(findings);
        return counts.errors > 0 || (o.strict && counts.warnings > 0) ? ExitFound : ExitOk;
    }
    // In text mode the findings go to stderr and only the summary goes to stdout.
    int code = ReportFindings("lint", findings, o.strict);
    PrintOut(FindingsSummary(findings));
    return code;
}

} // namespace

CommandRunner DefineLintCommand(CLI::App& command) {
    auto o = std::make_shared<LintOptions>();
    // Unlike in build, --old is optional here; without it, lint checks only the new folder and the
    // package files.
    command.add_option("--old", o->olds, "a folder of a version the users have (repeatable)")
        ->type_name("DIR");
    command.add_option("--new", o->newFolder, "the folder of the new version")
        ->required()
        ->type_name("DIR");
    command.add_option("--files", o->files, "the folder of the package files (Update.ini...)")
        ->required()
        ->type_name("DIR");
    command.add_flag("--strict", o->strict, "warnings count as errors");
    command.add_flag("--json", o->json, "the findings as JSON on stdout");
    command.footer("Exit code 1 when an error is found (or a warning, with --strict).");
    return [o] { return RunGuarded("lint", [&] { return RunLint(*o); }); };
}
