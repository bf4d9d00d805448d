// tarvelion-builder build: from folders to package exes in one call. Lint
// first; then the stream-1 record, which no old version changes, is made
// once, and each old version gets its own patch data and package. The
// threads (one a core, or --jobs) are one budget: old versions side by side
// take theirs first, the files of each diff and the stretches of each file
// what is left. Each package depends on its inputs alone, so the thread
// order changes no byte of it.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "cli/progress.h"
#include "diff/folder_diff.h"
#include "diff/parallel_for.h"
#include "format/file_names.h"
#include "lint/lint.h"
#include "package/installed_applier.h"
#include "package/package_files.h"
#include "package/update_settings.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace {

// Filled by CLI11 through the shared pointer made in DefineBuildCommand, then read by RunBuild
// only once parsing is done. jobs stays 0 unless --jobs is given, and it is handed on unchanged to
// ThreadBudget and ThreadsFor.
struct BuildOptions {
    std::vector<std::string> olds;
    std::string newFolder, files, applier, out;
    bool strict = false;
    bool copyInsertOnly = false;
    unsigned jobs = 0;
};

// One per --old argument. label names the old version in every message and stands in for {old} in
// --out, and out is the package path after that substitution.
struct OldVersion {
    std::string label;
    std::string folder;
    std::string out;
};

// "LABEL=DIR" or "DIR"; the label of a plain DIR is its last name.
OldVersion ParseOld(const std::string& argument) {
    // The text before '=' is a label only if it is not empty and comes before any slash or
    // backslash. So "v1=D:\old" gives label v1 and folder D:\old, while "D:\a=b\old" is a plain
    // folder because its first backslash comes before the '='.
    OldVersion old;
    size_t equals = argument.find('=');
    if (equals != std::string::npos && equals > 0 && argument.find_first_of("\\/") > equals) {
        old.label = argument.substr(0, equals);
        old.folder = argument.substr(equals + 1);
    } else {
        old.folder = argument;
        // A trailing separator leaves an empty filename: "builds\v1\" normalizes to a path with no
        // filename, so its parent "builds\v1" supplies the label "v1".
        fs::path path = fs::path(argument).lexically_normal();
        if (!path.has_filename())
            path = path.parent_path();
        old.label = path.filename().string();
    }
    return old;
}

// Every {old} in the pattern is replaced, so "Update-from-{old}.exe" with label v1 becomes
// "Update-from-v1.exe". A pattern without {old} comes back unchanged.
std::string OutputName(const std::string& pattern, const std::string& label) {
    std::string out = pattern;
    size_t at;
    while ((at = out.find("{old}")) != std::string::npos)
        out.replace(at, 5, label);
    return out;
}

// One slot per old version. Only the worker for index i writes it, so no lock is needed. failure
// keeps that worker's exception so it can be reported after every thread has finished.
struct PackageBuilt {
    FolderDiffReport report;
    size_t patchDataSize = 0;
    size_t packageSize = 0;
    std::exception_ptr failure;
};

int RunBuild(const BuildOptions& o) {
    // Without {old}, every old version would write its package to the same path.
    if (o.olds.size() > 1 && o.out.find("{old}") == std::string::npos)
        throw UsageError("several --old need {old} in --out, such as Update-from-{old}.exe");
    std::vector<OldVersion> olds;
    std::set<std::string> labels, outs;
    for (const std::string& argument : o.olds) {
        OldVersion old = ParseOld(argument);
        old.out = OutputName(o.out, old.label);
        // A repeated label or a repeated output path is refused here, before lint or any other
        // work. Two folders with the same last name both get that name as their label, which is
        // why the message points to LABEL=DIR.
        if (!labels.insert(old.label).second || !outs.insert(old.out).second)
            throw UsageError("two old versions named '" + old.label +
                             "'; name them with --old LABEL=DIR");
        // Before any work: the applier is read once the lint has passed.
        RefuseOutputOverApplier(o.applier, old.out);
        olds.push_back(old);
    }

    // Lint sees every old folder in one pass. An error, or a warning under --strict, returns
    // ExitFound before the applier is read or any file is written.
    const std::vector<AttachmentFile> files = ReadPackageFolder(o.files);
    LintInputs lintInputs{o.newFolder, {}, files};
    for (const OldVersion& old : olds)
        lintInputs.oldFolders.push_back(old.folder);
    if (ReportFindings("build", LintPackageInputs(lintInputs), o.strict) != ExitOk) {
        PrintNote("build", "nothing written");
        return ExitFound;
    }

    const std::string applierPath = ChooseApplier(o.applier);
    PackageBytes applier = ReadFileBytes(applierPath);
    try {
        // The applier's own message is prefixed with its path, so the publisher knows which exe
        // was refused.
        CheckApplier(applier);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(applierPath + ": " + e.what());
    }
    // The stream-1 record is built once and only read by the workers, which share it across every
    // package.
    const PackageBytes record1 = MakeArchiveRecord(MakeAttachmentArchive(files));
    FolderDiffOptions diff;
    diff.newFolder = o.newFolder;
    // The lambda runs at once and yields a pointer to Update.ini's bytes, or null when the package
    // folder has no such file. Only the main file is taken from the settings.
    diff.mainFile = ReadUpdateSettings([&]() -> const PackageBytes* {
                        const AttachmentFile* ini = FindPackageFile(files, SETTINGS_FILE_NAME);
                        return ini ? &ini->content : nullptr;
                    }())
                        .mainFile;

    // One step a package: the diff of a tree is one call of the diff engine.
    ThreadBudget budget(o.jobs);
    // The diff engine gets a pointer to the same budget that ParallelFor uses. Threads that the
    // old-version loop does not take are then left for files and stretches inside each diff.
    MatchSettings match;
    match.threads = ThreadsFor(o.jobs);
    match.budget = &budget;
    match.copyInsertOnly = o.copyInsertOnly;
    // Sized before the loop so that no worker causes a reallocation while another writes its own
    // slot.
    std::vector<PackageBuilt> built(olds.size());
    Progress progress("build", olds.size());
    ParallelFor(olds.size(), budget, [&](size_t i) {
        try {
            // Each worker copies the shared options and sets only its own oldFolder, so no thread
            // writes to diff.
            FolderDiffOptions mine = diff;
            mine.oldFolder = olds[i].folder;
            const PackageBytes patchData = DiffFoldersToPatchData(mine, built[i].report, match);
            const PackageBytes package =
                AppendRecords(applier, record1, MakePatchDataRecord(patchData));
            WriteFileBytes(olds[i].out, package);
            built[i].patchDataSize = patchData.size();
            built[i].packageSize = package.size();
        } catch (...) {
            built[i].failure = std::current_exception();
        }
        // Runs whether the package was written or failed, so the progress count always reaches
        // olds.size().
        progress.Step();
    });
    progress.Finish();

    int code = ExitOk;
    // Results are printed after all threads finish and in the order of --old, so the output does
    // not depend on which thread ended first.
    for (size_t i = 0; i < olds.size(); ++i) {
        const std::string from = "from " + olds[i].label;
        if (built[i].failure) {
            try {
                std::rethrow_exception(built[i].failure);
            } catch (const std::exception& e) {
                PrintNote("build", from + ": " + FailureText(e));
            }
            // A failure sets the exit code, but the loop goes on so that the packages that were
            // written are still reported.
            code = ExitFound;
            continue;
        }
        const FolderDiffReport& r = built[i].report;
        for (const std::string& warning : r.warnings)
            PrintNote("build", "warning: " + from + ": " + warning);
        PrintOut("wrote " + olds[i].out + " (" + from + "): " + std::to_string(r.patched) +
                 " patched, " + std::to_string(r.attached) + " added, " +
                 std::to_string(r.unchanged) + " unchanged; Patch.dat " +
                 std::to_string(built[i].patchDataSize) + " bytes, package " +
                 std::to_string(built[i].packageSize) + " bytes\n");
    }
    return code;
}

} // namespace

// The options live in a shared_ptr because CLI11 writes into them during parsing, and the returned
// runner reads them later, after this function has returned.
CommandRunner DefineBuildCommand(CLI::App& command) {
    auto o = std::make_shared<BuildOptions>();
    command
        .add_option("--old", o->olds,
                    "a folder of a version the users have, or LABEL=DIR; repeat for one package "
                    "per old version")
        ->required()
        ->type_name("DIR");
    command.add_option("--new", o->newFolder, "the folder of the new version")
        ->required()
        ->type_name("DIR");
    command
        .add_option("--files", o->files,
                    "the package files: Update.ini, Language.ini, License.txt, Guide.txt, "
                    "Readme.txt, Package.bmp, Splash.bmp")
        ->required()
        ->type_name("DIR");
    command
        .add_option("--applier", o->applier,
                    "the applier exe (default: the one installed with this builder)")
        ->type_name("FILE");
    command
        .add_option("--out", o->out,
                    "the package exe to write; with several --old, {old} in it becomes each "
                    "old version's label")
        ->required()
        ->type_name("FILE");
    command.add_flag("--strict", o->strict, "lint's warnings stop the build too");
    command.add_flag("--copy-insert-only", o->copyInsertOnly,
                     "every changed file as copy and insert ops and every new file attached, never "
                     "a difference body");
    command
        .add_option("--jobs", o->jobs,
                    "threads in all: old versions side by side, then the files of each "
                    "(default: every core; 1 holds the least memory)")
        ->type_name("N");
    command.footer("Lint runs first: its errors stop the build, its warnings are printed. The "
                   "main file is Update.ini's [App] MainFile. Sign the package exe afterwards.");
    // The runner keeps the options alive and runs the build through RunGuarded, which turns
    // exceptions into a message and an exit code.
    return [o] { return RunGuarded("build", [&] { return RunBuild(*o); }); };
}
