// The builder's command line. Every subcommand returns one of these exit
// codes, and prints its errors the same way: "tarvelion-builder COMMAND:
// what went wrong", naming the file.
#pragma once

enum ExitCode {
    ExitOk = 0,
    ExitFound = 1, // a finding (lint, verify) or a failure
    ExitUsage = 2  // the command line itself is wrong
};

// The whole command line: argv[1] is the subcommand.
int RunBuilder(int argc, char** argv);

// One subcommand with the arguments after its name, as the tests call them.
int DiffCommand(int argc, char** argv);
int PackCommand(int argc, char** argv);
