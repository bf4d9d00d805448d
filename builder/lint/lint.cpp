/*
 * Runs every group of lint rules over one set of inputs and gathers their findings in one list, in
 * a fixed order: settings, language table, translations, bitmaps, new names, each old folder, then
 * the entry count. Each folder is listed once, and the listings are shared by the rules that need
 * them.
 */
#include "lint/lint.h"

#include "lint/translation_rules.h"
#include "package/ini_file.h"

FindingCounts CountFindings(const Findings& findings) {
    FindingCounts counts;
    for (const Finding& f : findings)
        (f.severity == Severity::Error ? counts.errors : counts.warnings)++;
    return counts;
}

const AttachmentFile* FindPackageFile(const std::vector<AttachmentFile>& files,
                                      const std::string& name) {
    // Compares names without regard to letter case and returns the first match in list order.
    for (const AttachmentFile& file : files)
        if (EqualIgnoringCase(file.name, name))
            return &file;
    return nullptr;
}

Findings LintPackageInputs(const LintInputs& inputs) {
    Findings findings;
    const std::vector<TreeFile> newFiles = ListTree(inputs.newFolder);
    std::vector<std::vector<TreeFile>> oldTrees;
    for (const std::string& old : inputs.oldFolders)
        oldTrees.push_back(ListTree(old));
    LintSettings(inputs.packageFiles, newFiles, findings);
    LintLanguageTable(inputs.packageFiles, findings);
    LintTranslations(inputs.packageFiles, findings);
    LintBitmaps(inputs.packageFiles, findings);
    LintTreeNames(newFiles, findings);
    for (size_t i = 0; i < oldTrees.size(); ++i)
        LintOldTree(inputs.oldFolders[i], oldTrees[i], newFiles, findings);
    LintEntryCount(newFiles, oldTrees, findings);
    return findings;
}
