// The twelve ready translations as the applier and lint see them, and the
// package folder init writes.
#include "init/package_template.h"
#include "lint/lint.h"
#include "lint/translation_rules.h"
#include "package/ini_file.h"
#include "package/package_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

namespace fs = std::filesystem;

namespace {

// The ready table file at SAMPLE_LANGUAGE_TABLE becomes the single attachment Language.ini, as
// lint receives it.
std::vector<AttachmentFile> SampleTable() {
    return {{"Language.ini", ReadFileBytes(SAMPLE_LANGUAGE_TABLE)}};
}

// Byte for byte, with no change of encoding.
std::string Text(const PackageBytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

struct Language {
    const char* section;
    const char* name;
    int codePage;
    // A text that only the right code page writes with these bytes.
    int number;
    // Compared exactly with the table's value for key ID followed by number.
    const char* bytes;
};

const Language Languages[] = {
    {"$0407", "German", 1252, 301, "Willkommen"},
    {"$040C", "French", 1252, 210, "\xC0 propos..."},
    {"$0C0A", "Spanish", 1252, 306, "Informaci\xF3n"},
    {"$0410", "Italian", 1252, 301, "Benvenuto"},
    {"$0416", "Portuguese (Brazil)", 1252, 306,
     "Informa\xE7\xF5"
     "es"},
    {"$0413", "Dutch", 1252, 301, "Welkom"},
    {"$0415", "Polish", 1250, 302, "Umowa licencyjna"},
    {"$0419", "Russian", 1251, 2, "\xCE\xF2\xEC\xE5\xED\xE0"},           // Отмена
    {"$041F", "Turkish", 1254, 2, "\xDDptal"},                           // İptal
    {"$0411", "Japanese", 932, 301, "\x82\xE6\x82\xA4\x82\xB1\x82\xBB"}, // ようこそ
    {"$0804", "Simplified Chinese", 936, 301, "\xBB\xB6\xD3\xAD"},       // 欢迎
    {"$0412", "Korean", 949, 2, "\xC3\xEB\xBC\xD2"},                     // 취소
};

// Each of the twelve sections must give a nonempty value for every English text number and hold no
// more keys than the English table, and its id must map to the listed code page.
TEST(Translations, EachLanguageIsAFullTableInItsCodePage) {
    const IniFile ini = ParseIni(Text(SampleTable()[0].content));
    const std::vector<EnglishText> english = EnglishTable();
    ASSERT_GT(english.size(), 50u) << "every looked-up text and every control with a text";
    EXPECT_EQ(ini.sections.size(), std::size(Languages));
    for (const Language& language : Languages) {
        SCOPED_TRACE(language.name);
        const IniSection* section = ini.Section(language.section);
        ASSERT_NE(section, nullptr);
        // section + 1 skips the '$', so "$0407" parses as hex 0x0407.
        EXPECT_EQ(LanguageCodePage(std::stoi(language.section + 1, nullptr, 16)),
                  language.codePage);
        for (const EnglishText& text : english) {
            const std::string key = "ID" + std::to_string(text.number);
            const std::optional<std::string> value = ini.Value(language.section, key);
            EXPECT_TRUE(value && !value->empty()) << key << " (\"" << text.text << "\")";
        }
        EXPECT_EQ(section->keys.size(), english.size()) << "no key beyond the English table";
        EXPECT_EQ(ini.Value(language.section, "ID" + std::to_string(language.number)),
                  language.bytes);
    }
}

// Any finding from either lint pass fails the test, reported with where it was found and its
// message.
TEST(Translations, PassLintWithoutAFinding) {
    Findings findings;
    LintTranslations(SampleTable(), findings);
    LintLanguageTable(SampleTable(), findings);
    for (const Finding& f : findings)
        ADD_FAILURE() << f.where << ": " << f.message;
}

TEST(Translations, LanguagesOutsideTheTwelveGetTheirCodePage) {
    const struct {
        int id;
        int codePage;
    } cases[] = {{0x0409, 1252}, {0x0C0C, 1252}, {0x0405, 1250}, {0x0422, 1251}, {0x0C1A, 1251},
                 {0x041A, 1250}, {0x0404, 950},  {0x1004, 936},  {0x0408, 0}};
    // Ids outside the twelve still map, e.g. 0x0422 to 1251; 0x0408 is expected to give 0.
    for (const auto& c : cases)
        EXPECT_EQ(LanguageCodePage(c.id), c.codePage) << std::hex << c.id;
}

// The placeholders of every translation are those of the English text, and
// a text that loses one, or gains one, is found.
TEST(Translations, PlaceholdersAreCheckedForEveryText) {
    // Only texts with a '%' are tried; each gets a one-key German table whose value has no
    // placeholder, so exactly one "placeholder" finding saying it drops one must come.
    for (const EnglishText& english : EnglishTable()) {
        const std::string text = english.text;
        if (text.find('%') == std::string::npos)
            continue;
        SCOPED_TRACE(english.number);
        const std::string table =
            "[$0407]\r\nID" + std::to_string(english.number) + "=ohne Platzhalter\r\n";
        Findings findings;
        LintTranslations({{"Language.ini", PackageBytes(table.begin(), table.end())}}, findings);
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].rule, "placeholder");
        EXPECT_NE(findings[0].message.find("drops"), std::string::npos) << findings[0].message;
    }
}

class InitFolder : public ::testing::Test {
  protected:
    // The random seed and the fixture's address make the folder name differ between runs and
    // instances; TearDown removes it.
    fs::path work =
        fs::temp_directory_path() /
        ("tarvelion-init-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    void TearDown() override { fs::remove_all(work); }
};

TEST_F(InitFolder, PassesLintWithTheProgramsMainFile) {
    fs::create_directories(work / "new" / "bin");
    // The main file named in the template must exist under new\bin, as lint checks inputs against
    // the new folder.
    std::ofstream(work / "new" / "bin" / "Tool.exe") << "MZ";
    LintInputs inputs;
    inputs.newFolder = (work / "new").string();
    inputs.packageFiles = PackageTemplate({"Tool", "bin\\Tool.exe"});
    const Findings findings = LintPackageInputs(inputs);
    for (const Finding& f : findings)
        ADD_FAILURE() << f.where << ": " << f.message;

    std::map<std::string, PackageBytes> byName;
    for (const AttachmentFile& file : inputs.packageFiles)
        byName[file.name] = file.content;
    // The template yields seven distinct names; Language.ini must equal the sample table, and
    // Update.ini must carry the main file and app name given.
    EXPECT_EQ(byName.size(), 7u);
    EXPECT_EQ(byName["Language.ini"], SampleTable()[0].content);
    const IniFile settings = ParseIni(Text(byName["Update.ini"]));
    EXPECT_EQ(settings.Value("App", "MainFile"), "bin\\Tool.exe");
    EXPECT_EQ(settings.Value("App", "AppName"), "Tool");
}

TEST(GradientBitmap, IsAnUncompressedBitmapOfTheSizeAsked) {
    const PackageBytes bmp = GradientBitmap(120, 260, 0xFF0000, 0x0000FF);
    const size_t row = 120 * 3; // already a multiple of four
    // A 54-byte header then 260 rows of 360 bytes, with no padding since 360 is a multiple of
    // four.
    ASSERT_EQ(bmp.size(), 54 + row * 260);
    EXPECT_EQ(bmp[0], 'B');
    // Width at byte 18, height at 22 and bits per pixel at 28, low byte first.
    EXPECT_EQ(bmp[18] | bmp[19] << 8, 120);
    EXPECT_EQ(bmp[22] | bmp[23] << 8, 260);
    EXPECT_EQ(bmp[28], 24);
    // Rows go bottom-up: the file's last row is the top of the picture, red.
    const uint8_t* top = bmp.data() + 54 + row * 259;
    // Pixels are stored blue, green, red, so red 0xFF0000 puts 0xFF in the third byte.
    EXPECT_EQ(top[0], 0x00); // blue
    EXPECT_EQ(top[2], 0xFF); // red
    const uint8_t* bottom = bmp.data() + 54;
    EXPECT_EQ(bottom[0], 0xFF);
    EXPECT_EQ(bottom[2], 0x00);
}

} // namespace
