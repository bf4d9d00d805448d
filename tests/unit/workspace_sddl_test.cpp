// The workspace descriptor of an elevated run, parsed from its string form:
// the owner, every entry of the access list and the label, each checked for
// what it lets whom do.
#include <gtest/gtest.h>
#include "app/workspace_sddl.h"

#include <set>
#include <string>
#include <vector>

namespace {

struct Ace {
    std::string type, flags, rights, sid;
};

struct Descriptor {
    std::string owner, group;
    std::string daclFlags, saclFlags;
    std::vector<Ace> dacl, sacl;
    bool parsed = false;
};

// "(type;flags;rights;object;inherited object;sid)" entries after a "D:" or
// "S:" and its flags, up to the next part; false on anything else.
bool ParseAces(const std::string& text, size_t* at, std::string* flags, std::vector<Ace>* aces) {
    size_t open = text.find('(', *at);
    size_t next = text.find(':', *at);
    size_t flagsEnd = std::min(open, text.size());
    if (next != std::string::npos && next < flagsEnd)
        flagsEnd = next - 1; // a part with no entries
    *flags = text.substr(*at, flagsEnd - *at);
    *at = flagsEnd;
    while (*at < text.size() && text[*at] == '(') {
        size_t close = text.find(')', *at);
        if (close == std::string::npos)
            return false;
        std::vector<std::string> fields;
        std::string field;
        for (char c : text.substr(*at + 1, close - *at - 1)) {
            if (c == ';') {
                fields.push_back(field);
                field.clear();
            } else {
                field += c;
            }
        }
        fields.push_back(field);
        if (fields.size() != 6 || !fields[3].empty() || !fields[4].empty())
            return false;
        aces->push_back({fields[0], fields[1], fields[2], fields[5]});
        *at = close + 1;
    }
    return true;
}

Descriptor Parse(const std::string& text) {
    Descriptor d;
    size_t at = 0;
    while (at < text.size()) {
        if (at + 2 > text.size() || text[at + 1] != ':')
            return d;
        char part = text[at];
        at += 2;
        if (part == 'O' || part == 'G') {
            size_t end = at;
            while (end < text.size() && !(end + 1 < text.size() && text[end + 1] == ':'))
                ++end;
            (part == 'O' ? d.owner : d.group) = text.substr(at, end - at);
            at = end;
        } else if (part == 'D' || part == 'S') {
            if (!ParseAces(text, &at, part == 'D' ? &d.daclFlags : &d.saclFlags,
                           part == 'D' ? &d.dacl : &d.sacl))
                return d;
        } else {
            return d;
        }
    }
    d.parsed = true;
    return d;
}

// The rights of an entry as two-letter abbreviations, or its hexadecimal mask.
std::vector<std::string> Rights(const std::string& rights) {
    std::vector<std::string> out;
    if (rights.rfind("0x", 0) == 0)
        return {rights};
    for (size_t i = 0; i + 1 < rights.size(); i += 2)
        out.push_back(rights.substr(i, 2));
    return out;
}

// Whatever could change a file or folder, its entries, its access list or
// its owner; a mask in hexadecimal counts as such too, since it is not read.
bool ChangesAnything(const std::string& rights) {
    static const std::set<std::string> readOnly = {"GR", "GX", "FR", "FX", "RC",
                                                   "LC", "RP", "SW", "LO", "CR"};
    for (const std::string& right : Rights(rights))
        if (!readOnly.count(right))
            return true;
    return false;
}

TEST(WorkspaceSddl, TheWholeStringIsReadAsOwnerAccessListAndLabel) {
    Descriptor d = Parse(AdminWorkspaceSddl());
    ASSERT_TRUE(d.parsed) << AdminWorkspaceSddl();
    EXPECT_EQ(d.owner, "BA");
    EXPECT_FALSE(d.dacl.empty());
    EXPECT_FALSE(d.sacl.empty());
    // The parser itself: a string it cannot read all of is refused.
    EXPECT_FALSE(Parse("O:BAD:P(A;OICI;FA;;SY)").parsed);
    EXPECT_FALSE(Parse("X:BA").parsed);
}

TEST(WorkspaceSddl, OnlySystemAndAdministratorsMayChangeIt) {
    Descriptor d = Parse(AdminWorkspaceSddl());
    ASSERT_TRUE(d.parsed);
    // Protected: nothing of the user's temporary folder is inherited.
    EXPECT_EQ(d.daclFlags, "P");
    std::set<std::string> changers;
    for (const Ace& ace : d.dacl) {
        SCOPED_TRACE(ace.sid);
        // Allow entries only: a deny entry would be a sign of a list built
        // the other way round, and is not needed when nothing else is granted.
        EXPECT_EQ(ace.type, "A");
        // Handed down to every file and folder unpacked inside.
        EXPECT_EQ(ace.flags, "OICI");
        if (ChangesAnything(ace.rights))
            changers.insert(ace.sid);
        // Never the everyone group, the user's own groups beyond reading, or
        // the creator of a file (the user cannot create any, but a rule that
        // relied on that would be a weak one).
        EXPECT_NE(ace.sid, "WD");
        EXPECT_NE(ace.sid, "CO");
        EXPECT_NE(ace.sid, "OW");
    }
    EXPECT_EQ(changers, (std::set<std::string>{"SY", "BA"}));
    // Both may do everything, so the run can unpack, replace and delete.
    for (const char* sid : {"SY", "BA"}) {
        bool full = false;
        for (const Ace& ace : d.dacl)
            full = full || (ace.sid == sid && ace.rights == "FA");
        EXPECT_TRUE(full) << sid;
    }
}

TEST(WorkspaceSddl, AHighLabelThatRefusesWritesFromBelowIsInherited) {
    Descriptor d = Parse(AdminWorkspaceSddl());
    ASSERT_TRUE(d.parsed);
    ASSERT_EQ(d.sacl.size(), 1u);
    const Ace& label = d.sacl[0];
    EXPECT_EQ(label.type, "ML");
    EXPECT_EQ(label.flags, "OICI");
    EXPECT_EQ(label.rights, "NW");
    EXPECT_EQ(label.sid, "HI");
}

} // namespace
