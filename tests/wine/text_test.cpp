// Text lookup: the built-in string table, the language table over it, the
// in-place replacement, window captions and the localization of dialogs.
#include "text_fixture.h"

#include "resource.h"
#include "window_driver.h"

#include <cstring>
#include <thread>

namespace {

// The built-in text 201 as the string table holds it, with real line feeds rather than backslash-n
// pairs; the lookup and message-box tests compare against it, so it has to match the resource
// exactly.
constexpr char ConfirmQuit[] =
    "Update is not complete.  If you quit now, the package will not be installed.\n\nYou may "
    "run this program again at a later time to complete the Update.\n\nAre you sure to quit?";

// The expected name is built from GetUserDefaultLangID just as ChooseLanguageSection must build
// it: a dollar sign and four upper-case hex digits, so language 0x0407 gives "$0407" and the
// length is always 5.
TEST(LanguageSection, IsTheUserLanguageInFourUpperCaseHexDigits) {
    ChooseLanguageSection();
    char expected[16];
    std::snprintf(expected, sizeof expected, "$%04X", GetUserDefaultLangID());
    EXPECT_STREQ(LanguageSection, expected);
    EXPECT_EQ(std::strlen(LanguageSection), 5u);
}

// One row of the LoadText table: the language table to write, the text number, the buffer room
// handed to LoadText, what the buffer must hold afterwards and the length LoadText must return.
struct LookupCase {
    const char* name;
    const char* table; // language table; "@" is the user's section, "" no file
    UINT number;
    // Room counts the terminating zero: room 5 leaves four characters, as BuiltInCutToRoom shows.
    int room;
    const char* text; // what the buffer holds afterwards
    int result;
};

// Joins the fixture's temporary language file and SetUp's language section with one parameter row
// per test.
class LoadTextTest : public TextFixture, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(LoadTextTest, FillsTheBufferAndReportsTheLength) {
    const LookupCase& c = GetParam();
    // An empty table string writes no file; SetUp already deleted the temporary file, so the
    // built-in string table is the only source.
    if (c.table[0] != 0)
        WriteLanguageTable(c.table);
    // The buffer is '#' everywhere except a leading zero: a lookup that writes nothing then reads
    // as "", and buffer[room] still being '#' shows that at most room bytes were written.
    char buffer[1100];
    std::memset(buffer, '#', sizeof buffer);
    buffer[0] = 0;
    EXPECT_EQ(LoadText(c.number, buffer, c.room), c.result);
    EXPECT_STREQ(buffer, c.text);
    // Nothing is written past the room.
    EXPECT_EQ(buffer[c.room], '#');
}

// Worked example: "eins\\nzwei\\n" in the file is 12 characters as read, and after each
// backslash-n pair becomes a line feed the buffer holds 10, yet 12 is returned. With room 6 a
// translation keeps 5 characters and the zero. The NoBuiltIn rows show that a translation is used
// only for a number the string table has.
const LookupCase lookupCases[] = {
    {"BuiltInWithoutTable", "", 200, 260, "Tarvelion", 9},
    {"BuiltInLineFeeds", "", 201, 260, ConfirmQuit, (int)std::strlen(ConfirmQuit)},
    {"BuiltInCutToRoom", "", 200, 5, "Tarv", 4},
    {"Translated", "[@]\nID200=Tarvelion DE\n", 200, 260, "Tarvelion DE", 12},
    {"KeyNamesIgnoreCase", "[@]\nid200=Klein\n", 200, 260, "Klein", 5},
    // The result is the length as read, before "\n" pairs become line feeds.
    {"BackslashNBecomesLineFeed", "[@]\nID206=eins\\nzwei\\n\n", 206, 260, "eins\nzwei\n", 12},
    {"LiteralBackslashNCannotBeShown", "[@]\nID202=C:\\new\n", 202, 260, "C:\new", 6},
    {"EmptyValueKeepsBuiltIn", "[@]\nID203=\n", 203, 260, "%s Update", 9},
    {"OtherLanguageOnly", "[$FFFF]\nID200=Fremd\n", 200, 260, "Tarvelion", 9},
    {"OtherKeyOnly", "[@]\nID201=Nein\n", 200, 260, "Tarvelion", 9},
    {"TranslationCutToRoom", "[@]\nID200=abcdefghij\n", 200, 6, "abcde", 5},
    {"NoBuiltInNeverTranslated", "[@]\nID209=Neu\n", 209, 260, "", 0},
    {"NoBuiltInText305", "", 305, 260, "", 0},
    {"PlaceholderKept", "[@]\nID219=%1 laeuft\n", 219, 260, "%1 laeuft", 9},
};
// Each row's name becomes the test's name, so names must be unique and usable as identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, LoadTextTest, ::testing::ValuesIn(lookupCases),
                         [](const auto& info) { return std::string(info.param.name); });

class LoadTextOtherSection : public TextFixture {};

// OtherSection gives "$0409" when the user's section is "$0407" and "$0407" otherwise, so the
// written section never matches and the built-in text 200, 9 characters long, comes back.
TEST_F(LoadTextOtherSection, AnotherLanguagesSectionIsNeverRead) {
    WriteLanguageTable("[" + OtherSection() + "]\nID200=Other\n");
    char buffer[260];
    EXPECT_EQ(LoadText(200, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Tarvelion");
}

// One ReplaceAll row: room is what the buffer may hold including the zero, result is 1 when every
// occurrence was replaced and 0 when one did not fit, and after is the text left in the buffer.
struct ReplaceCase {
    const char* name;
    const char* text;
    int room;
    const char* search;
    const char* replacement;
    int result;
    const char* after;
};

class ReplaceAllTest : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceAllTest, ReplacesWhatFitsInTheRoom) {
    const ReplaceCase& c = GetParam();
    char text[64];
    std::memset(text, '#', sizeof text);
    std::strcpy(text, c.text);
    EXPECT_EQ(ReplaceAll(text, c.room, c.search, c.replacement), c.result);
    EXPECT_STREQ(text, c.after);
    // The checked index is the larger of room and the original length plus one, because strcpy
    // itself already wrote up to the original zero; for "a%1b" at room 11 that is index 11.
    int room = c.room > (int)std::strlen(c.text) + 1 ? c.room : (int)std::strlen(c.text) + 1;
    EXPECT_EQ(text[room], '#') << "written past the room";
}

// Worked example: "a%1b" with a 9-character replacement grows to 11 characters and needs room 12;
// at room 11 nothing changes and 0 is returned, while in "%1-%1" at room 13 the first replacement
// stays. Searching restarts at the start: "aabb" becomes "abb", then "bb".
const ReplaceCase replaceCases[] = {
    // "aTarvelionb" is 11 characters: room 12 holds it with its zero.
    {"ExactlyItsRoom", "a%1b", 12, "%1", "Tarvelion", 1, "aTarvelionb"},
    {"OneShort", "a%1b", 11, "%1", "Tarvelion", 0, "a%1b"},
    {"EarlierReplacementsStay", "%1-%1", 13, "%1", "Tarvelion", 0, "Tarvelion-%1"},
    {"EveryOccurrence", "%1 and %1", 40, "%1", "X", 1, "X and X"},
    {"NoOccurrence", "nothing here", 13, "%1", "Tarvelion", 1, "nothing here"},
    {"Shrinking", "a\\nb\\n", 7, "\\n", "\n", 1, "a\nb\n"},
    {"SearchAgainFromTheStart", "aabb", 5, "ab", "b", 1, "bb"},
    {"AtTheEnd", "x%1", 12, "%1", "Tarvelion", 1, "xTarvelion"},
    {"EmptySearchChangesNothing", "abc", 4, "", "x", 1, "abc"},
    {"SameTextEnds", "a%1", 4, "%1", "%1", 1, "a%1"},
};
INSTANTIATE_TEST_SUITE_P(Cases, ReplaceAllTest, ::testing::ValuesIn(replaceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A hidden Static popup captioned "unchanged" is the window SetTitleText works on; the fixture's
// SetUp runs first so the language section and file path are chosen before the window exists.
class CaptionTest : public TextFixture {
  protected:
    void SetUp() override {
        TextFixture::SetUp();
        window_ = CreateWindowExA(0, "Static", "unchanged", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        TextFixture::TearDown();
    }
    std::string Caption() {
        char text[300];
        GetWindowTextA(window_, text, sizeof text);
        return text;
    }
    HWND window_ = nullptr;
};

// The caption first comes from the string table, then from a translation written afterwards, whose
// backslash-n pair ends up as a real line feed.
TEST_F(CaptionTest, SetTitleTextTakesTheLookedUpText) {
    SetTitleText(window_, 300);
    EXPECT_EQ(Caption(), "About Tarvelion Updater");
    WriteLanguageTable("[@]\nID300=Info\\nzeile\n");
    SetTitleText(window_, 300);
    EXPECT_EQ(Caption(), "Info\nzeile");
}

// Numbers 305 and 215 have no built-in text, so their translations are never used and the caption
// stays as it was.
TEST_F(CaptionTest, SetTitleTextWithoutBuiltInTextLeavesTheCaption) {
    WriteLanguageTable("[@]\nID305=Fortschritt\nID215=Elf\n");
    SetTitleText(window_, 305);
    SetTitleText(window_, 215);
    EXPECT_EQ(Caption(), "unchanged");
}

// A 400-character translation leaves a caption of 254 characters.
TEST_F(CaptionTest, SetTitleTextCutsAt254Characters) {
    WriteLanguageTable("[@]\nID300=" + std::string(400, 'w') + "\n");
    SetTitleText(window_, 300);
    EXPECT_EQ(Caption(), std::string(254, 'w'));
}

// A message box shown on this thread, read and answered from another one.
class MessageBoxTest : public TextFixture {
  protected:
    struct Seen {
        std::string text, caption;
    };
    // TextMessageBox runs a modal loop on this thread, so a second thread waits up to 20 seconds
    // for the box, reads its text and caption and presses answer; if no box turns up it ends the
    // modal loop with WM_QUIT. The join comes after the box returns, so seen is complete before it
    // is handed back.
    Seen ShowAndAnswer(UINT text, UINT caption, UINT style, int answer, int* result) {
        Seen seen;
        DWORD thread = GetCurrentThreadId();
        std::thread reader([&] {
            HWND box = wd::WaitForMessageBox(GetCurrentProcessId(), 20000);
            if (box == nullptr) {
                EndModalLoop(thread);
                return;
            }
            seen.text = wd::MessageBoxText(box);
            seen.caption = wd::Text(box);
            wd::AnswerMessageBox(box, answer);
        });
        *result = TextMessageBox(nullptr, text, caption, style);
        reader.join();
        return seen;
    }
};

TEST_F(MessageBoxTest, ShowsTextAndCaptionAndReturnsTheAnswer) {
    int result = 0;
    Seen seen = ShowAndAnswer(201, 200, MB_YESNO | MB_ICONQUESTION, IDNO, &result);
    EXPECT_EQ(result, IDNO);
    EXPECT_EQ(seen.caption, "Tarvelion");
    EXPECT_EQ(seen.text, ConfirmQuit);
}

// A 1500-character translation reaches the box cut to 1023 characters, and the caption is
// translated from the same table.
TEST_F(MessageBoxTest, TakesLongTranslationsUpTo1023Characters) {
    WriteLanguageTable("[@]\nID206=" + std::string(1500, 'd') + "\nID200=Fehler\n");
    int result = 0;
    Seen seen = ShowAndAnswer(206, 200, MB_OK | MB_ICONERROR, IDOK, &result);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(seen.caption, "Fehler");
    EXPECT_EQ(seen.text, std::string(1023, 'd'));
}

// A real dialog of the applier, created with a routine that does nothing.
INT_PTR CALLBACK PlainDialog(HWND, UINT message, WPARAM, LPARAM) {
    // TRUE only for WM_INITDIALOG, so the dialog manager sets the default focus and handles every
    // other message itself.
    return message == WM_INITDIALOG;
}

// Creates the About dialog from the exe's own resources; TearDown destroys it before the fixture
// deletes the language file.
class LocalizeTest : public TextFixture {
  protected:
    void TearDown() override {
        if (dialog_)
            DestroyWindow(dialog_);
        TextFixture::TearDown();
    }
    void Open() {
        dialog_ = CreateDialogParamA(ProgramInstance, MAKEINTRESOURCEA(IDD_ABOUT), nullptr,
                                     PlainDialog, 0);
        ASSERT_NE(dialog_, nullptr);
    }
    std::string ControlText(int id) {
        char text[1100];
        GetDlgItemTextA(dialog_, id, text, sizeof text);
        return text;
    }
    // WM_GETFONT tells the template's dialog font apart from the stock DEFAULT_GUI_FONT a
    // localized control is given.
    HFONT ControlFont(int id) { return (HFONT)SendDlgItemMessageA(dialog_, id, WM_GETFONT, 0, 0); }
    HWND dialog_ = nullptr;
};

TEST_F(LocalizeTest, ChangesTextAndFontOnlyWhereAKeyExists) {
    WriteLanguageTable(
        "[@]\nID1=Gut\nID352=Rechte\\nvorbehalten\nID353=\nID351=" + std::string(1200, 'v') + "\n");
    Open();
    HFONT dialogFont = ControlFont(IDT_ABOUT_PRODUCT);
    HFONT guiFont = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    // Without this the font checks below could not tell a changed font from an unchanged one.
    ASSERT_NE(dialogFont, guiFont);
    std::string noteBefore = ControlText(IDT_ABOUT_NOTE);

    LocalizeControls(dialog_);

    EXPECT_EQ(ControlText(IDOK), "Gut");
    EXPECT_EQ(ControlFont(IDOK), guiFont);
    EXPECT_EQ(ControlText(IDT_ABOUT_COPYRIGHT), "Rechte\nvorbehalten");
    EXPECT_EQ(ControlFont(IDT_ABOUT_COPYRIGHT), guiFont);
    EXPECT_EQ(ControlText(IDT_ABOUT_VERSION), std::string(1023, 'v'));
    // No key, or an empty value: the template's text and font stay.
    EXPECT_EQ(ControlText(IDT_ABOUT_PRODUCT), "Tarvelion Updater");
    EXPECT_EQ(ControlFont(IDT_ABOUT_PRODUCT), dialogFont);
    EXPECT_EQ(ControlText(IDT_ABOUT_NOTE), noteBefore);
    EXPECT_EQ(ControlFont(IDT_ABOUT_NOTE), dialogFont);
}

// A grandchild with ID 777 and a child with ID -5 are translated, so the walk goes below direct
// children and reads IDs as signed; child 776 has no key and keeps its text.
TEST_F(LocalizeTest, ReachesChildrenOfChildrenAndNegativeIds) {
    WriteLanguageTable("[@]\nID777=Enkel\nID-5=Minus\n");
    Open();
    HWND child = CreateWindowExA(0, "Static", "child", WS_CHILD, 0, 0, 50, 10, dialog_,
                                 (HMENU)(INT_PTR)776, nullptr, nullptr);
    HWND grandchild = CreateWindowExA(0, "Static", "grandchild", WS_CHILD, 0, 0, 50, 10, child,
                                      (HMENU)(INT_PTR)777, nullptr, nullptr);
    HWND negative = CreateWindowExA(0, "Static", "negative", WS_CHILD, 0, 0, 50, 10, dialog_,
                                    (HMENU)(INT_PTR)-5, nullptr, nullptr);
    LocalizeControls(dialog_);
    char text[64];
    GetWindowTextA(grandchild, text, sizeof text);
    EXPECT_STREQ(text, "Enkel");
    GetWindowTextA(negative, text, sizeof text);
    EXPECT_STREQ(text, "Minus");
    GetWindowTextA(child, text, sizeof text);
    EXPECT_STREQ(text, "child");
}

TEST_F(LocalizeTest, WithoutLanguageTableNothingChanges) {
    Open();
    HFONT dialogFont = ControlFont(IDT_ABOUT_COPYRIGHT);
    LocalizeControls(dialog_);
    EXPECT_EQ(ControlText(IDOK), "OK");
    EXPECT_EQ(ControlFont(IDT_ABOUT_COPYRIGHT), dialogFont);
}

} // namespace
