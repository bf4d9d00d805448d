#include "fuzz_input.h"
#include "fuzz_targets.h"

#include "format/package_format.h"
#include "format/patch_data.h"

#include <algorithm>
#include <cstring>
#include <string>

// Only what every version of the two checks must keep is checked here; how
// they decide (device names among others) is their own business.
namespace {

using fuzz::Require;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Each component of an accepted path: not empty, no character Windows
// refuses in a name (a drive or stream colon among them), not made of dots
// and blanks only (".", "..", ". ").
void CheckContainedPath(const std::string& path) {
    size_t at = !path.empty() && IsSeparator(path[0]) ? 1 : 0;
    Require(at < path.size());
    for (;;) {
        size_t end = at;
        while (end < path.size() && !IsSeparator(path[end]))
            ++end;
        const std::string component = path.substr(at, end - at);
        Require(!component.empty());
        for (unsigned char c : component)
            Require(c >= 32 && std::strchr(":<>\"|?*", c) == nullptr);
        Require(component.find_first_not_of(". ") != std::string::npos);
        if (end == path.size())
            return;
        at = end + 1;
    }
}

void CheckPlainName(const std::string& name) {
    Require(!name.empty() && name.size() < 260);
    for (unsigned char c : name)
        Require(c >= 32 && std::strchr("\\/:<>\"|?*", c) == nullptr);
    Require(name.back() != '.' && name.back() != ' ');
}

} // namespace

int FuzzPaths(const uint8_t* data, size_t size) {
    // Up to the first zero byte, as both names arrive from their formats.
    const std::string text(reinterpret_cast<const char*>(data),
                           std::find(data, data + size, 0) - data);
    const int plain = IsPlainFileName(text.c_str());
    const int contained = IsContainedRelativePath(text.c_str());
    Require(plain == 0 || plain == 1);
    Require(contained == 0 || contained == 1);
    if (plain) {
        CheckPlainName(text);
        // A plain name is a path of one component, with or without the
        // leading backslash of the patch data.
        Require(contained);
        Require(IsContainedRelativePath(("\\" + text).c_str()));
    }
    if (contained)
        CheckContainedPath(text);
    // A slash separates as a backslash does.
    std::string backslashed = text;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    Require(IsContainedRelativePath(backslashed.c_str()) == contained);
    return contained;
}
