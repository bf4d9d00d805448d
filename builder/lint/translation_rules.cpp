// Language.ini, text by text: the applier reads each section with the ANSI
// code page of the user's system, which for a section's own language is the
// code page below. A section written in another encoding shows garbage; a text
// that loses a placeholder of the English text loses what it stands for; a
// text longer than the buffer the applier reads it into is cut.
#include "format/entry_result.h"
#include "format/file_names.h"
#include "format/path_rules.h"
#include "lint/lint.h"
#include "lint/translation_rules.h"
#include "package/ini_file.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

namespace {

const EnglishText EnglishTexts[] = {
#include "lint/english_texts.inc"
};

// The buffers the applier looks texts up into, with their terminating zero.
// Controls get 1024 (the control localization), message boxes 1024 for the
// text; the rest are the rooms of their callers.
size_t TextRoom(int number) {
    switch (number) {
    case 200:
        return 50; // the overwrite question's caption, the smallest
    case 204:
        return 310; // the overwrite question
    case 205:
        return 360; // the external command's question
    case 210:
        return 100; // the system menu's About item
    case 203:
    case 211:
    case 212:
    case 214:
    case 217:
    case 219:
        return 260;
    default:
        break;
    }
    if (number >= FirstLogText && number <= LastRunLogText)
        return PathRoom; // the log's lines
    if (number >= 300 && number <= 307)
        return 255; // captions, set by the title routine
    return 1024;
}

std::string Where(int line) {
    return std::string(LANGUAGE_FILE_NAME) + ":" + std::to_string(line);
}

// Where a section is not all characters of its code page: the byte offset of
// the first that is not, or npos.
size_t FirstUndecodable(const std::string& text, int codePage) {
    auto in = [](unsigned char c, int low, int high) { return c >= low && c <= high; };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80)
            continue;
        switch (codePage) {
        case 1250:
            if (c == 0x81 || c == 0x83 || c == 0x88 || c == 0x90 || c == 0x98)
                return i;
            break;
        case 1251:
            if (c == 0x98)
                return i;
            break;
        case 1252:
            if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
                return i;
            break;
        case 1254:
            if (c == 0x81 || c == 0x8D || c == 0x8E || c == 0x8F || c == 0x90 || c == 0x9D ||
                c == 0x9E)
                return i;
            break;
        case 932: {
            if (in(c, 0xA1, 0xDF))
                break; // half-width katakana, one byte
            if (!in(c, 0x81, 0x9F) && !in(c, 0xE0, 0xFC))
                return i;
            const unsigned char t = i + 1 < text.size() ? text[i + 1] : 0;
            if (!in(t, 0x40, 0x7E) && !in(t, 0x80, 0xFC))
                return i;
            ++i;
            break;
        }
        case 936:
        case 949:
        case 950: {
            if (codePage == 936 && c == 0x80)
                break; // the euro sign, one byte
            if (!in(c, 0x81, 0xFE))
                return i;
            const unsigned char t = i + 1 < text.size() ? text[i + 1] : 0;
            const bool trail = codePage == 949
                                   ? in(t, 0x41, 0x5A) || in(t, 0x61, 0x7A) || in(t, 0x81, 0xFE)
                               : codePage == 950 ? in(t, 0x40, 0x7E) || in(t, 0xA1, 0xFE)
                                                 : in(t, 0x40, 0x7E) || in(t, 0x80, 0xFE);
            if (!trail)
                return i;
            ++i;
            break;
        }
        default:
            return std::string::npos; // a code page lint does not know: no check
        }
    }
    return std::string::npos;
}

bool IsDoubleByteCodePage(int codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

// A double-byte character whose second byte is a backslash, followed by "n":
// the applier turns every backslash-n into a line break, byte by byte, and
// would break the character in two.
size_t FirstSplitCharacter(const std::string& text, int codePage) {
    if (!IsDoubleByteCodePage(codePage))
        return std::string::npos;
    for (size_t i = 0; i + 2 < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80 || (codePage == 932 && c >= 0xA1 && c <= 0xDF))
            continue;
        if (text[i + 1] == '\\' && text[i + 2] == 'n')
            return i;
        ++i;
    }
    return std::string::npos;
}

// True when the text has bytes beyond ASCII and they are all well-formed
// UTF-8: a file saved as UTF-8, which the applier would show as garbage.
bool LooksLikeUtf8(const std::string& text) {
    bool wide = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        size_t length = c < 0x80             ? 1
                        : (c & 0xE0) == 0xC0 ? 2
                        : (c & 0xF0) == 0xE0 ? 3
                        : (c & 0xF8) == 0xF0 ? 4
                                             : 0;
        if (length == 0 || (length == 2 && c < 0xC2) || i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                return false;
        wide = wide || length > 1;
        i += length;
    }
    return wide;
}

std::string Hex(unsigned char c) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[c >> 4] + digits[c & 15];
}

// "%s", "%p", "%1": what the applier fills into a text; "%%" is none.
std::set<std::string> Placeholders(const std::string& text) {
    std::set<std::string> found;
    for (size_t i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '%') {
            const char next = text[i + 1];
            if ((next >= '0' && next <= '9') || (next >= 'a' && next <= 'z'))
                found.insert(text.substr(i, 2));
            ++i;
        }
    return found;
}

std::string List(const std::set<std::string>& items) {
    std::string out;
    for (const std::string& item : items)
        out += (out.empty() ? "\"" : ", \"") + item + "\"";
    return out;
}

int KeyNumber(const std::string& name) {
    if (name.size() < 3 || ToLower(name.substr(0, 2)) != "id")
        return -1;
    const std::string digits = name.substr(2);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    return digits.size() > 6 ? -1 : std::atoi(digits.c_str());
}

void CheckText(const std::string& section, int codePage, const IniKey& key,
               const EnglishText& english, Findings& findings) {
    const std::string label = "[" + section + "] " + key.name;
    if (codePage != 0) {
        const size_t bad = FirstUndecodable(key.value, codePage);
        if (bad != std::string::npos)
            AddFinding(findings, Severity::Warning, "code-page", Where(key.line),
                       label + " has byte " + Hex(static_cast<unsigned char>(key.value[bad])) +
                           " at " + std::to_string(bad) + ", no character of code page " +
                           std::to_string(codePage) +
                           ", in which Windows reads this language; save the section in "
                           "that code page");
        else if (LooksLikeUtf8(key.value) && !IsDoubleByteCodePage(codePage))
            AddFinding(findings, Severity::Warning, "code-page", Where(key.line),
                       label + " is written in UTF-8; Windows reads this language in code page " +
                           std::to_string(codePage) + ", and the users would see garbage");
        const size_t split = FirstSplitCharacter(key.value, codePage);
        if (split != std::string::npos)
            AddFinding(findings, Severity::Warning, "split-character", Where(key.line),
                       label +
                           " has a character whose second byte is a backslash before \"n\" at " +
                           std::to_string(split) +
                           "; the applier takes it for a line break and breaks the character");
    }
    const std::set<std::string> want = Placeholders(english.text);
    const std::set<std::string> have = Placeholders(key.value);
    std::set<std::string> missing, extra;
    std::set_difference(want.begin(), want.end(), have.begin(), have.end(),
                        std::inserter(missing, missing.end()));
    std::set_difference(have.begin(), have.end(), want.begin(), want.end(),
                        std::inserter(extra, extra.end()));
    if (!missing.empty())
        AddFinding(findings, Severity::Warning, "placeholder", Where(key.line),
                   label + " drops " + List(missing) + " of the English text \"" + english.text +
                       "\"; the users would not see what it stands for");
    if (!extra.empty())
        AddFinding(findings, Severity::Warning, "placeholder", Where(key.line),
                   label + " has " + List(extra) +
                       ", which the English text does not; the applier fills in nothing there");
    const size_t room = TextRoom(english.number);
    if (key.value.size() + 1 > room)
        AddFinding(findings, Severity::Warning, "text-too-long", Where(key.line),
                   label + " is " + std::to_string(key.value.size()) +
                       " bytes; the applier reads at most " + std::to_string(room - 1) +
                       " and cuts the rest");
}

} // namespace

int LanguageCodePage(int languageId) {
    // Whole identifiers first, where one primary language is written in two
    // scripts; then by primary language (the low ten bits).
    struct CodePageOf {
        int codePage;
        std::vector<int> languages;
    };
    static const CodePageOf Whole[] = {
        {950, {0x0404, 0x0C04, 0x1404}},  // Chinese, traditional
        {1251, {0x0C1A, 0x1C1A, 0x201A}}, // Serbian and Bosnian, Cyrillic
    };
    static const CodePageOf Primary[] = {
        {1252,
         {0x03, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0F, 0x10, 0x13, 0x14, 0x16, 0x1D, 0x2D, 0x36,
          0x38, 0x3E, 0x41, 0x56}},
        {1250, {0x05, 0x0E, 0x15, 0x18, 0x1A, 0x1B, 0x1C, 0x24}},
        {1251, {0x02, 0x19, 0x22, 0x23, 0x2F, 0x3F, 0x40, 0x44, 0x50}},
        {1254, {0x1F, 0x2C, 0x43}},
        {932, {0x11}},
        {936, {0x04}},
        {949, {0x12}},
    };
    for (const CodePageOf& entry : Whole)
        for (int id : entry.languages)
            if (id == languageId)
                return entry.codePage;
    for (const CodePageOf& entry : Primary)
        for (int primary : entry.languages)
            if (primary == (languageId & 0x3FF))
                return entry.codePage;
    return 0; // a code page lint does not check
}

const EnglishText* FindEnglishText(int number) {
    for (const EnglishText& text : EnglishTexts)
        if (text.number == number)
            return &text;
    return nullptr;
}

std::vector<EnglishText> EnglishTable() {
    return std::vector<EnglishText>(std::begin(EnglishTexts), std::end(EnglishTexts));
}

void LintTranslations(const std::vector<AttachmentFile>& packageFiles, Findings& findings) {
    const AttachmentFile* file = FindPackageFile(packageFiles, LANGUAGE_FILE_NAME);
    if (!file)
        return;
    const IniFile ini = ParseIni(std::string(file->content.begin(), file->content.end()));
    for (const IniSection& section : ini.sections) {
        if (section.name.size() != 5 || section.name[0] != '$')
            continue; // language_rules names sections the applier never reads
        char* end = nullptr;
        const long id = std::strtol(section.name.c_str() + 1, &end, 16);
        if (*end != 0)
            continue;
        const int codePage = LanguageCodePage(static_cast<int>(id));
        for (const IniKey& key : section.keys) {
            const EnglishText* english = FindEnglishText(KeyNumber(key.name));
            if (english && !key.value.empty())
                CheckText(section.name, codePage, key, *english, findings);
        }
    }
}
