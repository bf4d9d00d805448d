// The table of subcommands: each adds its options to its own CLI11
// subcommand and hands back what runs it once the line is parsed.
#pragma once
#include "lint/finding.h"

#include <CLI/CLI.hpp>

#include <functional>
#include <stdexcept>
#include <string>

using CommandRunner = std::function<int()>;

struct CommandEntry {
    const char* name;
    const char* summary;
    CommandRunner (*define)(CLI::App& command);
};

CommandRunner DefineBuildCommand(CLI::App& command);
CommandRunner DefineLintCommand(CLI::App& command);
CommandRunner DefineInspectCommand(CLI::App& command);
CommandRunner DefineVerifyCommand(CLI::App& command);
CommandRunner DefineDiffCommand(CLI::App& command);
CommandRunner DefinePackCommand(CLI::App& command);
CommandRunner DefineInitCommand(CLI::App& command);

// A command line that parses but makes no sense; RunGuarded gives ExitUsage.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Runs body; an exception becomes "tarvelion-builder COMMAND: message" on
// stderr and ExitFound.
int RunGuarded(const char* command, const std::function<int()>& body);
// What a failure says to the publisher: its message, or for memory run
// short, what the diff needs.
std::string FailureText(const std::exception& e);
// Prints a warning or note of a command on stderr.
void PrintNote(const char* command, const std::string& text);
// Prints lint findings on stderr; ExitFound when they stop a build (an
// error, or a warning with strict), with a closing line saying so.
int ReportFindings(const char* command, const Findings& findings, bool strict);
// Writes text to stdout as it is.
void PrintOut(const std::string& text);
