// The order of the entries after the main file's. bzip2 compresses the patch
// data in blocks of 900 kB, each on its own, so what lands in one block
// decides what it can share: the README, LICENSE and package files of a
// hundred libraries compress to a fraction of themselves side by side and
// hardly at all when spread over the whole tree, as they are in path order.
#pragma once
#include <string>
#include <utility>

// What the entries are sorted by: the file's kind (its extension), then its
// name, both without regard to case; ties keep their order by path.
std::pair<std::string, std::string> KindThenNameKey(const std::string& relativePath);
