// tarvelion-builder init: starts a package folder with every file a package
// needs, so that the first build has something sound to build from.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "init/package_template.h"
#include "package/ini_file.h"
#include "package/package_files.h"

#include <algorithm>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;

namespace {

struct InitOptions {
    std::string folder, newFolder, appName, mainFile;
    bool force = false;
};

// The .exe files at the top of the new version's folder, by name.
std::vector<std::string> TopLevelPrograms(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && ToLower(entry.path().extension().string()) == ".exe")
            names.push_back(entry.path().filename().string());
    // Sorted, so front() is the first name in byte order and the same folder always gives the same
    // main file.
    std::sort(names.begin(), names.end());
    return names;
}

// The main file: given, or the program at the top of the new version's
// folder (--new, or a folder "new" beside the package folder, the layout the
// publisher's guide uses).
std::string ChooseMainFile(const InitOptions& o) {
    if (!o.mainFile.empty())
        return o.mainFile;
    fs::path newFolder = o.newFolder;
    if (newFolder.empty())
        newFolder = fs::absolute(o.folder).lexically_normal().parent_path() / "new";
    const std::vector<std::string> programs = TopLevelPrograms(newFolder);
    if (programs.empty()) {
        PrintNote("init", "note: no program found in " + newFolder.string() +
                              "; set [App] MainFile in Update.ini to your program's main file");
        // The fallback name goes into Update.ini; the note above tells the publisher to replace
        // it.
        return "Program.exe";
    }
    if (programs.size() > 1)
        PrintNote("init", "note: " + newFolder.string() + " has several programs; MainFile is " +
                              programs.front() + ", change it in Update.ini if need be");
    return programs.front();
}

int RunInit(const InitOptions& o) {
    std::error_code error;
    // A DIR that exists as a file is an error, not something to create or overwrite.
    if (fs::exists(o.folder, error) && !fs::is_directory(o.folder, error))
        throw std::runtime_error(o.folder + " is a file, not a folder");
    // Without --force, a folder that is not empty stops init with ExitFound before anything is
    // written.
    if (!o.force && fs::exists(o.folder, error) && !fs::is_empty(o.folder, error)) {
        PrintNote("init", o.folder + " is not empty; init writes only into an empty folder "
                                     "(--force replaces the package files in it)");
        return ExitFound;
    }
    // create_directories makes any missing parents; a folder that already exists is not an error.
    fs::create_directories(o.folder, error);
    if (error)
        throw std::runtime_error(o.folder + ": " + error.message());

    TemplateNames names;
    names.mainFile = ChooseMainFile(o);
    // By default the name is the main file's stem, so "bin\App.exe" gives "App".
    names.appName = o.appName.empty() ? fs::path(names.mainFile).stem().string() : o.appName;
    const std::vector<AttachmentFile> files = PackageTemplate(names);
    // Each template file is written at its name inside DIR, replacing a file of that name. Other
    // files in the folder are left alone, which is what --force relies on.
    for (const AttachmentFile& file : files)
        WriteFileBytes((fs::path(o.folder) / file.name).string(), file.content);
    PrintOut("wrote " + std::to_string(files.size()) + " package files to " + o.folder + " for " +
             names.appName + " (main file " + names.mainFile + ")\n");
    return ExitOk;
}

} // namespace

CommandRunner DefineInitCommand(CLI::App& command) {
    auto o = std::make_shared<InitOptions>();
    command.add_option("DIR", o->folder, "the package folder to write (made if missing)")
        ->required();
    command
        .add_option("--new", o->newFolder,
                    "the new version's folder, where the main file is found (default: a "
                    "folder 'new' beside DIR)")
        ->type_name("DIR");
    command
        .add_option("--main-file", o->mainFile, "the program's main file, relative to its folder")
        ->type_name("FILE");
    command.add_option("--name", o->appName, "the program's name (default: the main file's)")
        ->type_name("TEXT");
    command.add_flag("--force", o->force,
                     "write into a folder that is not empty, replacing "
                     "the package files in it");
    command.footer("Writes Update.ini (every key, commented), Language.ini (the ready "
                   "translations), License.txt, Guide.txt, Readme.txt, Package.bmp and "
                   "Splash.bmp.");
    return [o] { return RunGuarded("init", [&] { return RunInit(*o); }); };
}
