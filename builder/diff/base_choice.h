// The base of a new file: an old file at another path that the new one was
// moved, renamed or copied from, so that the new file can be carried as its
// difference from it. The entries rebuilt from a base go before every
// entry that patches an old file, so a base holds its old bytes when it is
// read; only the entries written before those (the main file's) must not
// touch it.
#pragma once
#include "diff/tree_listing.h"

#include <vector>

// For every new file (newFiles[k]) with no old file at its path (oldOf[k]
// null), the old file to try as its base, or null; null for the others. The
// old file that shares the most sampled stretches of content comes first,
// then the one of the same name whose path shares more folders, then the
// nearer size. oldFiles are the old files that may be compared (one a
// path); writtenFirst[i] holds the new file at oldFiles[i]'s path when the
// update writes that path before any base is read (else null): such an old
// file serves only when the new one holds the same bytes. Depends on the
// trees alone.
std::vector<const TreeFile*> ChooseBaseFiles(const std::vector<TreeFile>& newFiles,
                                             const std::vector<const TreeFile*>& oldOf,
                                             const std::vector<const TreeFile*>& oldFiles,
                                             const std::vector<const TreeFile*>& writtenFirst);
