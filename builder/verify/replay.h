// The publisher's proof before shipping: the patch data replayed in memory
// against an old folder with the applier's own reader, entry by entry in the
// applier's order and by its rules, giving the outcome and the log line the
// applier would write for each entry, and the folder a completed run leaves.
#pragma once
#include "diff/tree_listing.h"
#include "format/entry_decision.h"
#include "format/package_writer.h"

#include <map>
#include <string>
#include <vector>

// What the applier reads from Update.ini for a run.
struct ReplaySettings {
    std::string mainFile; // [App] MainFile: a failure on it stops the run
    bool silence = true;  // [App] Silence: off asks before overwriting (taken as Yes here)
    // Log texts of the user's language from Language.ini, by text number;
    // the others are the built-in English ones.
    std::map<int, std::string> logTexts;
};

struct EntryReplay {
    std::string relativePath; // as stored, "" when the header is unreadable
    bool attached = false;
    int result = 0;        // an EntryResult
    std::string logLine;   // as the applier writes it, without CR LF
    bool asksUser = false; // an attached file exists and Silence is off
};

// A file of the folder after the run.
struct ReplayFile {
    std::string relativePath; // "\dir\file"
    PackageBytes bytes;
};

struct ReplayResult {
    unsigned count = 0;               // entries in the patch data
    std::vector<EntryReplay> entries; // those the run reaches, in order
    int runState = RunGoing;          // completed, or how the run stopped (RunStateValue)
    unsigned summary = 0;             // the OR of the results
    // The folder after the run: the old folder's files, read from disk only
    // when needed, and what the run wrote over them (nothing after a stop:
    // the applier rolls back). Keys are relative paths in lower case.
    std::map<std::string, TreeFile> oldFiles;
    std::map<std::string, ReplayFile> written;

    // The update log, byte for byte: every line ended by CR LF.
    std::string Log() const;
    bool AllClean() const { return runState > 0 && summary < EntryNotClean; }
    // Whether the folder holds relativePath after the run, and its bytes
    // (std::out_of_range when it does not).
    bool Has(const std::string& relativePath) const;
    PackageBytes BytesAfter(const std::string& relativePath) const;
    size_t FileCount() const;
};

// Replays patchData against the files of oldFolder. Throws std::runtime_error
// when the old folder cannot be read.
ReplayResult ReplayPatchData(const PackageBytes& patchData, const std::string& oldFolder,
                             const ReplaySettings& settings);

// The settings of a package's Update.ini bytes.
ReplaySettings ReadReplaySettings(const PackageBytes* updateIni);
// The log texts (250 to 260) that Language.ini gives the language whose
// identifier is languageId ("0407"), as the applier's text lookup reads them.
std::map<int, std::string> ReadLogTexts(const PackageBytes* languageIni,
                                        const std::string& languageId);

// How the resulting folder compares with the new folder.
struct FolderComparison {
    size_t equal = 0;
    std::vector<std::string> differing; // relative paths whose bytes differ
    std::vector<std::string> missing;   // in the new folder, not in the result
    std::vector<std::string> leftOver;  // in the result only: the update cannot remove them
    bool Same() const { return differing.empty() && missing.empty(); }
};
FolderComparison CompareWithFolder(const ReplayResult& result, const std::string& newFolder);
