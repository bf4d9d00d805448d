// Lint: the mistakes in a package's inputs that would make the update fail
// or roll back on the users' machines, found before the package is built.
// What the applier would refuse is an error; the rest are warnings.
#pragma once
#include "diff/tree_listing.h"
#include "format/package_writer.h"
#include "lint/finding.h"

#include <string>
#include <vector>

struct LintInputs {
    std::string newFolder;
    std::vector<std::string> oldFolders;
    std::vector<AttachmentFile> packageFiles; // the stream-1 files
};

Findings LintPackageInputs(const LintInputs& inputs);

// The groups of rules, each on its own input.
void LintSettings(const std::vector<AttachmentFile>& packageFiles,
                  const std::vector<TreeFile>& newFiles, Findings& findings);
void LintLanguageTable(const std::vector<AttachmentFile>& packageFiles, Findings& findings);
void LintBitmaps(const std::vector<AttachmentFile>& packageFiles, Findings& findings);
void LintTreeNames(const std::vector<TreeFile>& newFiles, Findings& findings);
void LintOldTree(const std::string& oldFolder, const std::vector<TreeFile>& oldFiles,
                 const std::vector<TreeFile>& newFiles, Findings& findings);
void LintEntryCount(const std::vector<TreeFile>& newFiles,
                    const std::vector<std::vector<TreeFile>>& oldTrees, Findings& findings);

// The stream-1 file of that name (any letter case), or null.
const AttachmentFile* FindPackageFile(const std::vector<AttachmentFile>& files,
                                      const std::string& name);
