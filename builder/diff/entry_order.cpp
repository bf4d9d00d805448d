/*
 * Builds the sort key for an entry path: the lowercased extension of its last path component, then
 * that lowercased file name itself.
 */
#include "diff/entry_order.h"

#include "base/ascii_case.h"

std::pair<std::string, std::string> KindThenNameKey(const std::string& relativePath) {
    const size_t slash = relativePath.find_last_of("\\/");
    std::string name = ToLower(relativePath.substr(slash == std::string::npos ? 0 : slash + 1));
    const size_t dot = name.find_last_of('.');
    // The kind keeps its dot, so "\bin\App.EXE" gives ".exe"; a name with no dot, such as
    // "LICENSE", gets an empty kind and sorts first.
    std::string kind = dot == std::string::npos ? std::string() : name.substr(dot);
    return {std::move(kind), std::move(name)};
}
