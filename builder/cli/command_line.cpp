/*
 * Dispatches the builder's command line. RunBuilder adds each entry of the Commands table as a
 * CLI11 subcommand; that entry's define function binds its options and returns a runner, and after
 * parsing the runner of the one parsed subcommand is called. An unknown command name is refused
 * before parsing, a parse error becomes ExitUsage with a pointer to the right --help, and
 * RunGuarded turns exceptions thrown inside a runner into a message and an exit code. DiffCommand
 * and PackCommand rebuild a full argv so that a single subcommand can be run through the same
 * path.
 */
#include "cli/command_table.h"
#include "cli/commands.h"

#include <cstdio>
#include <exception>
#include <new>
#include <vector>

#ifndef TARVELION_BUILDER_VERSION
// Used when the build does not define a version, so --version always prints something.
#define TARVELION_BUILDER_VERSION "0"
#endif

namespace {

// Subcommands are added in this order, and IsCommandName checks names against this same table.
const CommandEntry Commands[] = {
    {"build", "old folder(s), new folder and package files to package exe(s), after lint",
     DefineBuildCommand},
    {"lint", "check the package's inputs for what would fail on the users' machines",
     DefineLintCommand},
    {"inspect", "list a package's records, files and patch entries", DefineInspectCommand},
    {"verify", "replay a package against an old folder and predict the applier's log",
     DefineVerifyCommand},
    {"diff", "compare an old and a new folder and write the patch data (Patch.dat)",
     DefineDiffCommand},
    {"pack", "append a package (the stream-1 files and a Patch.dat) to the applier",
     DefinePackCommand},
    {"init", "start a package folder: every package file, ready to fill in", DefineInitCommand},
};

// An exact, case-sensitive match against the table.
bool IsCommandName(const std::string& name) {
    for (const CommandEntry& entry : Commands)
        if (name == entry.name)
            return true;
    return false;
}

int RunWithName(const char* command, int argc, char** argv) {
    // argv holds only the arguments that follow the subcommand's name. A program name and the
    // command are put in front, so RunBuilder sees argv[1] as the subcommand just as it would from
    // main.
    std::vector<char*> args = {const_cast<char*>("tarvelion-builder"), const_cast<char*>(command)};
    args.insert(args.end(), argv, argv + argc);
    return RunBuilder(static_cast<int>(args.size()), args.data());
}

} // namespace

void PrintNote(const char* command, const std::string& text) {
    std::fprintf(stderr, "tarvelion-builder %s: %s\n", command, text.c_str());
}

void PrintOut(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// UsageError derives from std::runtime_error, so it must be caught before std::exception, or a
// usage mistake would exit with ExitFound instead of ExitUsage.
int RunGuarded(const char* command, const std::function<int()>& body) {
    try {
        return body();
    } catch (const UsageError& e) {
        std::fprintf(stderr,
                     "tarvelion-builder %s: %s\nRun 'tarvelion-builder %s --help' for the "
                     "options.\n",
                     command, e.what(), command);
        return ExitUsage;
    } catch (const std::exception& e) {
        PrintNote(command, FailureText(e));
        return ExitFound;
    }
}

std::string FailureText(const std::exception& e) {
    // The diff is what needs memory: the old and new file and the old
    // file's sorted suffixes.
    if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr)
        return "not enough memory: diffing a file takes about 7 bytes for each byte of its larger "
               "version";
    return e.what();
}

int RunBuilder(int argc, char** argv) {
    CLI::App app("Makes self-applying update packages: the applier exe with the publisher's "
                 "files and the patch data that turns an old version of a program into the new "
                 "one.",
                 "tarvelion-builder");
    app.set_version_flag("--version", "tarvelion-builder " TARVELION_BUILDER_VERSION);
    // Exactly one subcommand, so the runner loop at the end finds at most one parsed entry.
    app.require_subcommand(1);
    app.footer("Run 'tarvelion-builder COMMAND --help' for the options of a command.\n"
               "Exit codes: 0 ok, 1 a finding or a failure, 2 bad usage.");
    std::vector<std::pair<CLI::App*, CommandRunner>> runners;
    for (const CommandEntry& entry : Commands) {
        CLI::App* sub = app.add_subcommand(entry.name, entry.summary);
        runners.emplace_back(sub, entry.define(*sub));
    }
    // CLI11 would only say that a subcommand is required.
    if (argc > 1 && argv[1][0] != '-' && !IsCommandName(argv[1])) {
        std::fprintf(stderr,
                     "tarvelion-builder: unknown command '%s'\nRun 'tarvelion-builder --help' "
                     "for the commands.\n",
                     argv[1]);
        return ExitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // An exit code of 0 means --help or --version was given; app.exit prints the text, and
        // that run ends with ExitOk.
        if (e.get_exit_code() == 0)
            return app.exit(e) == 0 ? ExitOk : ExitUsage;
        // The parsed subcommand's name goes into the message so the hint points to that command's
        // own --help. If the error came before any subcommand was parsed, the name stays empty and
        // the hint points to the general help.
        std::string command;
        for (const auto& [sub, runner] : runners)
            if (sub->parsed())
                command = " " + sub->get_name();
        std::fprintf(stderr,
                     "tarvelion-builder%s: %s\nRun 'tarvelion-builder%s --help' for the "
                     "options.\n",
                     command.c_str(), e.what(), command.c_str());
        return ExitUsage;
    }
    for (const auto& [sub, runner] : runners)
        if (sub->parsed())
            return runner();
    // Reached only if parsing succeeded without a parsed subcommand.
    return ExitUsage;
}

int DiffCommand(int argc, char** argv) {
    return RunWithName("diff", argc, argv);
}

int PackCommand(int argc, char** argv) {
    return RunWithName("pack", argc, argv);
}
