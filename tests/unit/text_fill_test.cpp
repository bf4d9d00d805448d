/*
 * Checks the text helpers that fill fixed-size buffers: the window title format, the app name
 * placeholder, language table keys and language values. Each buffer is pre-filled with '#' one
 * byte past the room it is given, and the test checks that byte is untouched, so no helper may
 * write beyond its room.
 */
#include <gtest/gtest.h>
#include "format/language_table.h"
#include "text/text_fill.h"

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct TitleCase {
    const char* format;
    const char* name;
    int room;
    const char* title;
};

TEST(WindowTitle, FirstPlaceholderOnlyEscapedPercentAndTheRoom) {
    const TitleCase cases[] = {
        {"%s Update", "Demo", 260, "Demo Update"},
        {"%s und %s", "A", 260, "A und %s"},  // only the first "%s" is defined
        {"100%% %s", "A", 260, "100% A"},     // "%%" is a percent sign
        {"%d %s %", "A", 260, "%d A %"},      // other directives stay text
        {"%s Update", "LongName", 5, "Long"}, // cut inside the name
        {"Update %s", "Demo", 9, "Update D"}, // cut after it began
        {"%s", "Demo", 1, ""},
    };
    for (const TitleCase& c : cases) {
        // The room includes the terminator: "LongName" in room 5 keeps four characters and a zero,
        // and room 1 leaves only the zero.
        std::vector<char> title(static_cast<size_t>(c.room) + 1, '#');
        FormatWindowTitle(c.format, c.name, title.data(), c.room);
        EXPECT_STREQ(title.data(), c.title) << c.format << " / " << c.room;
        EXPECT_EQ(title.back(), '#') << "written past the room";
    }
}

TEST(AppNameFill, EveryPlaceholderOnceAndNothingElse) {
    const struct {
        const char* text;
        size_t count;
        const char* filled;
    } cases[] = {
        {"%p and %p", 2, "Demo and Demo"},
        {"%%p", 1, "%Demo"},   // the second percent sign starts it
        {"%pp%", 1, "Demop%"}, // a trailing percent sign stays
        {"100% %P", 0, "100% %P"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        const size_t length = std::strlen(c.text);
        // Only "%p" in lower case counts, and in "%%p" the second percent sign starts it.
        EXPECT_EQ(CountAppNamePlaceholders(c.text, length), c.count) << c.text;
        // Sized to the expected text plus its zero, with no spare byte; the return value is the
        // length without the zero.
        std::string filled(std::strlen(c.filled) + 1, '#');
        EXPECT_EQ(FillAppNameText(c.text, length, "Demo", &filled[0]), std::strlen(c.filled));
        EXPECT_STREQ(filled.c_str(), c.filled);
    }
}

TEST(LanguageTable, KeysForEverySignedNumber) {
    const struct {
        int number;
        const char* key;
    } cases[] = {{203, "ID203"},
                 {0, "ID0"},
                 {-1, "ID-1"},
                 {INT_MIN, "ID-2147483648"},
                 {INT_MAX, "ID2147483647"}};
    for (const auto& c : cases) {
        // INT_MIN's key needs 13 characters plus a zero, which must all fit before index
        // LanguageKeyRoom.
        char key[LanguageKeyRoom + 1];
        key[LanguageKeyRoom] = '#';
        BuildLanguageKey(key, c.number);
        EXPECT_STREQ(key, c.key);
        EXPECT_EQ(key[LanguageKeyRoom], '#');
    }
}

TEST(LanguageTable, ValuesAreCutToTheRoomThenGetTheirLineBreaks) {
    const struct {
        const char* value;
        int room;
        const char* text;
    } cases[] = {
        {"a\\nb\\n", 260, "a\nb\n"}, {"abcdef", 4, "abc"},
        {"ab\\n", 4, "ab\\"}, // the cut splits the pair: no line break
        {"\\\\n", 260, "\\\n"},      {"", 260, ""},
    };
    for (const auto& c : cases) {
        std::vector<char> text(static_cast<size_t>(c.room) + 1, '#');
        // The value is cut to room - 1 characters first, then each "\n" pair becomes a line break,
        // so a pair split by the cut stays as text.
        TakeLanguageValue(text.data(), c.room, c.value);
        EXPECT_STREQ(text.data(), c.text) << c.value;
        EXPECT_EQ(text.back(), '#');
    }
}

} // namespace
