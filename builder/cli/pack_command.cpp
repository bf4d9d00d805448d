// tarvelion-builder pack: appends a package to a copy of the applier.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "format/file_names.h"
#include "lint/lint.h"
#include "package/installed_applier.h"
#include "package/package_files.h"

#include <memory>

namespace {

struct PackOptions {
    std::string applier, files, patch, out;
};

// The package folder and Patch.dat are read before anything is written. WritePackage then builds
// the exe from the chosen applier, both streams and the output path.
int RunPack(const PackOptions& o) {
    std::vector<AttachmentFile> files = ReadPackageFolder(o.files);
    PackageBytes patch = ReadFileBytes(o.patch);
    WritePackage(ChooseApplier(o.applier), files, patch, o.out);
    PrintOut("wrote " + o.out + ": " + std::to_string(files.size()) +
             " file(s) in stream 1, Patch.dat of " + std::to_string(patch.size()) +
             " bytes in stream 2\n");
    // The applier runs with built-in defaults without these, which is
    // rarely what a publisher meant.
    for (const char* name : {SETTINGS_FILE_NAME, LANGUAGE_FILE_NAME})
        if (!FindPackageFile(files, name))
            PrintNote("pack", "warning: " + o.files + " has no " + name);
    return ExitOk;
}

} // namespace

CommandRunner DefinePackCommand(CLI::App& command) {
    auto o = std::make_shared<PackOptions>();
    // Left empty when not given; ChooseApplier then picks the installed applier.
    command
        .add_option("--applier", o->applier,
                    "the applier exe, exactly as long as the package offset (default: the one "
                    "installed with this builder)")
        ->type_name("FILE");
    command
        .add_option("--files", o->files,
                    "the folder of the stream-1 files (Update.ini, Language.ini, License.txt, "
                    "Guide.txt, Readme.txt, Package.bmp, Splash.bmp; subfolders are not packed)")
        ->required()
        ->type_name("DIR");
    command.add_option("--patch", o->patch, "the patch data made by 'tarvelion-builder diff'")
        ->required()
        ->type_name("FILE");
    command.add_option("--out", o->out, "the package exe to write (replaced if it exists)")
        ->required()
        ->type_name("FILE");
    // Failures to read the inputs or write the package reach RunGuarded as exceptions and become
    // ExitFound.
    return [o] { return RunGuarded("pack", [&] { return RunPack(*o); }); };
}
