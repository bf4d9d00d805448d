// tarvelion-builder verify: the publisher's proof before shipping. Replays
// the package against an old folder as the applier would, prints the log
// the applier would write, and with --new proves the result byte for byte.
#include "cli/command_table.h"
#include "cli/commands.h"
#include "format/file_names.h"
#include "format/log_texts.h"
#include "lint/lint.h"
#include "package/package_files.h"
#include "package/package_reader.h"
#include "report/verify_report.h"

#include <memory>

namespace {

// The option parser fills these fields through the references bound in DefineVerifyCommand; an
// empty newFolder, log or language means that option was not given.
struct VerifyOptions {
    std::string package, oldFolder, newFolder, log, language;
    bool json = false;
};

int RunVerify(const VerifyOptions& o) {
    const PackageBytes bytes = ReadFileBytes(o.package);
    PackageContentsRead contents;
    // A read failure is rethrown with the package path in front, so the message says which file
    // the applier would refuse.
    try {
        contents = ReadPackage(bytes);
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(o.package + ": " + e.what() +
                                 "; the applier would refuse it as damaged");
    }
    VerifiedPackage verified;
    verified.path = o.package;
    verified.oldFolder = o.oldFolder;
    // The settings and the language table both come from the first stream's attached files, and a
    // missing file reaches the reader as null.
    const AttachmentFile* ini = FindPackageFile(contents.streams[0].files, SETTINGS_FILE_NAME);
    verified.settings = ReadReplaySettings(ini ? &ini->content : nullptr);
    // The log texts read with the settings are replaced only when --language was given.
    if (!o.language.empty()) {
        const AttachmentFile* table =
            FindPackageFile(contents.streams[0].files, LANGUAGE_FILE_NAME);
        verified.settings.logTexts = ReadLogTexts(table ? &table->content : nullptr, o.language);
    }
    // The replay takes the settings as amended above, so the chosen language reaches the log it
    // writes.
    verified.replay = ReplayPatchData(contents.patchData, o.oldFolder, verified.settings);
    if (!o.newFolder.empty())
        verified.comparison = CompareWithFolder(verified.replay, o.newFolder);
    if (!o.log.empty()) {
        const std::string log = verified.replay.Log();
        WriteFileBytes(o.log, PackageBytes(log.begin(), log.end()));
    }
    PrintOut(o.json ? VerifyJson(verified).dump(2) + "\n" : VerifyText(verified));
    // The exit code comes from VerifyFound alone; exceptions thrown above leave this function and
    // go to the RunGuarded wrapper.
    return VerifyFound(verified) ? ExitFound : ExitOk;
}

} // namespace

CommandRunner DefineVerifyCommand(CLI::App& command) {
    // The options sit in a shared_ptr because the parser writes into them after this returns; the
    // returned runner's copy of the pointer keeps them alive until it runs.
    auto o = std::make_shared<VerifyOptions>();
    command.add_option("package", o->package, "the package exe")->required()->type_name("PACKAGE");
    command.add_option("--old", o->oldFolder, "an installed copy of the old version")
        ->required()
        ->type_name("DIR");
    command
        .add_option("--new", o->newFolder,
                    "the new version: every resulting file must equal it byte for byte")
        ->type_name("DIR");
    command
        .add_option("--log", o->log,
                    "also write the predicted " UPDATE_LOG_FILE_NAME " here, byte for byte")
        ->type_name("FILE");
    command
        .add_option("--language", o->language,
                    "the users' language identifier in hex (0407 for German): the log texts "
                    "of its Language.ini section; default the built-in English ones")
        ->check([](const std::string& id) {
            // An empty string accepts the value and any other string is the error shown: 0407
            // passes, while 407 or 04a7 fails.
            return id.size() == 4 && id.find_first_not_of("0123456789ABCDEF") == std::string::npos
                       ? std::string()
                       : std::string("four upper-case hex digits, such as 0407");
        })
        ->type_name("XXXX");
    command.add_flag("--json", o->json, "the result as JSON, for CI");
    command.footer("Exit code 1 when an entry would not be a clean success, the run would "
                   "stop, or (with --new) a file would not come out as in the new folder.");
    // The inner lambda takes o by reference from the outer lambda's copy, which lives for the
    // whole call.
    return [o] { return RunGuarded("verify", [&] { return RunVerify(*o); }); };
}
