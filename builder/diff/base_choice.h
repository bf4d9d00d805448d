// The base of a new file: an old file at another path that the new one was
// moved, renamed or copied from, so that the new file can be carried as its
// difference from it. Only an old file the update never writes may serve
// (one that is gone from the new folder, or there unchanged), so the base
// holds its old bytes whatever the order of the entries.
#pragma once
#include "diff/tree_listing.h"

#include <vector>

// For every new file (newFiles[k]) with no old file at its path (oldOf[k]
// null), the old file to try as its base, or null; null for the others. A
// file of the same name in another folder comes first, the more of its
// folders the paths share the better; else the old file that shares the
// most sampled stretches of content. oldFiles are the old files that may be
// compared (one a path); newAt gives the new file at an old file's path, or
// null. Depends on the trees alone.
std::vector<const TreeFile*> ChooseBaseFiles(const std::vector<TreeFile>& newFiles,
                                             const std::vector<const TreeFile*>& oldOf,
                                             const std::vector<const TreeFile*>& oldFiles,
                                             const std::vector<const TreeFile*>& newAt);
