// The files of a program folder, as the diff, lint and verify all see them:
// every regular file, whatever its name, so that lint can report each bad
// one, the diff can refuse what the patch data cannot carry, and verify can
// find the installed files the way Windows does (case aside).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TreeFile {
    std::string relativePath; // "\dir\file", as the patch data would name it
    std::string hostPath;
    uint64_t size = 0;
    // A name holds a backslash, which Windows takes for a folder separator:
    // the relative path cannot tell it from one.
    bool backslashInName = false;
};

// Every regular file below folder, and links to them, sorted by relative
// path without regard to case. Throws std::runtime_error for a folder that
// cannot be read.
std::vector<TreeFile> ListTree(const std::string& folder);
