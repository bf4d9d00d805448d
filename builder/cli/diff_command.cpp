// tarvelion-builder diff: the patch data (Patch.dat) from an old and a new
// folder of the program.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "diff/folder_diff.h"
#include "package/package_files.h"

#include <memory>

namespace {

// The options bind directly into FolderDiffOptions and MatchSettings, so RunDiff passes them on
// unchanged. Apart from copyInsertOnly, match keeps its default settings.
struct DiffOptions {
    FolderDiffOptions folders;
    std::string out;
    MatchSettings match;
};

int RunDiff(const DiffOptions& o) {
    FolderDiffReport report;
    // The report is filled in by the diff. Its lists and counts are used only below.
    const std::vector<uint8_t> patchData = DiffFoldersToPatchData(o.folders, report, o.match);
    // Files found only in the old folder are reported but do not stop the run.
    for (const std::string& path : report.onlyInOld)
        PrintNote("diff", "only in the old folder, left in place by the update: " + path);
    for (const std::string& warning : report.warnings)
        PrintNote("diff", "warning: " + warning);
    // The file is written only after the diff has returned, so a diff that throws leaves no new
    // Patch.dat.
    WriteFileBytes(o.out, patchData);
    PrintOut(o.out + ": " + std::to_string(report.patched) + " patched, " +
             std::to_string(report.attached) + " added, " + std::to_string(report.unchanged) +
             " unchanged, " + std::to_string(patchData.size()) + " bytes\n");
    // Warnings and old-only files do not change the exit code.
    return ExitOk;
}

} // namespace

CommandRunner DefineDiffCommand(CLI::App& command) {
    auto o = std::make_shared<DiffOptions>();
    command.add_option("--old", o->folders.oldFolder, "the folder of the version the users have")
        ->required()
        ->type_name("DIR");
    command.add_option("--new", o->folders.newFolder, "the folder of the new version")
        ->required()
        ->type_name("DIR");
    command.add_option("--out", o->out, "the patch data to write, usually Patch.dat")
        ->required()
        ->type_name("FILE");
    command
        .add_option("--main", o->folders.mainFile,
                    "the program's main file (a file name, or a path inside the folder such as "
                    "bin\\App.exe); its entry is applied first")
        ->type_name("NAME");
    command.add_flag("--copy-insert-only", o->match.copyInsertOnly,
                     "every changed file as copy and insert ops and every new file attached, never "
                     "a difference body");
    command.footer("Changed files are patched, new files are carried whole, unchanged files are "
                   "left alone. Files that only the old folder has are listed; the update cannot "
                   "remove them.");
    // RunGuarded turns a thrown diff or write failure into ExitFound with its message.
    return [o] { return RunGuarded("diff", [&] { return RunDiff(*o); }); };
}
