// Lint's rules where the command-line cases cannot reach cheaply, and the
// INI reading that every settings rule rests on.
#include "lint/lint.h"
#include "package/ini_file.h"

#include <gtest/gtest.h>

namespace {

// ParseIni must match keys and sections case-insensitively, trim spaces, strip quotes, accept both
// CRLF and LF, and ignore a key that comes before any section.
TEST(IniFile, ReadsAsTheProfileServicesDo) {
    const IniFile ini = ParseIni("AppName=before any section\r\n"
                                 "[App]\r\n"
                                 "  MainFile =  \"bin\\App.exe\"  \r\n"
                                 "; a comment\r\n"
                                 "MAINFILE=second\r\n"
                                 "Empty=\r\n"
                                 "[app]\r\n"
                                 "AppName=in a second section of the same name\n"
                                 "[Path]\n"
                                 "SoftWarePath=\"C:\\Program Files\\X\"");
    EXPECT_EQ(ini.Value("APP", "mainfile"), "bin\\App.exe") << "the first of equal keys wins";
    // Line numbers count from 1, since MainFile sits on the third line of the text.
    EXPECT_EQ(ini.Line("App", "MainFile"), 3);
    EXPECT_EQ(ini.Value("App", "Empty"), "");
    // AppName appears only before the first section and in the second section named app, so
    // neither copy counts for App.
    EXPECT_EQ(ini.Value("App", "AppName"), std::nullopt)
        << "the first section of a name is the one read";
    // The last line has no line ending; its quotes are removed but its backslashes are kept.
    EXPECT_EQ(ini.Value("Path", "SoftWarePath"), "C:\\Program Files\\X");
    EXPECT_EQ(ini.Value("Nowhere", "Key"), std::nullopt);
}

// Each path begins with a backslash and ends in its index, so names never repeat, for example
// "\f0" to "\f4" for a count of five.
std::vector<TreeFile> Files(const std::string& prefix, size_t count) {
    std::vector<TreeFile> files;
    for (size_t i = 0; i < count; ++i)
        files.push_back({"\\" + prefix + std::to_string(i), "", 1});
    return files;
}

TEST(EntryCount, MoreThanThePatchDataHoldsIsAnErrorUnchangedFilesAside) {
    Findings findings;
    LintEntryCount(Files("f", 65535), {{}}, findings);
    EXPECT_TRUE(findings.empty()) << "65,535 new files fit";

    // The same findings object is reused; it is still empty after the first call, so the single
    // finding must come from 65,536 files.
    LintEntryCount(Files("f", 65536), {{}}, findings);
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_EQ(findings[0].severity, Severity::Error);
    EXPECT_EQ(findings[0].rule, "too-many-entries");
    EXPECT_NE(findings[0].message.find("65536 changed and new files"), std::string::npos)
        << findings[0].message;
}

TEST(Settings, MainFileRulesAgainstTheNewFolder) {
    const std::vector<TreeFile> newFiles = {{"\\Bin\\App.exe", "", 10}};
    struct Case {
        const char* ini;
        Severity severity;
        const char* part; // of the message; null: no finding
    } cases[] = {
        {"[App]\nMainFile=bin\\app.EXE\n", Severity::Error, nullptr},
        {"[App]\nMainFile=bin/App.exe\n", Severity::Error, nullptr},
        {"[App]\nMainFile=\\Bin\\App.exe\n", Severity::Error, nullptr},
        {"[App]\nMainFile=C:\\Bin\\App.exe\n", Severity::Error, "is not a relative path"},
        {"[App]\nMainFile=\\\\server\\App.exe\n", Severity::Error, "is not a relative path"},
        {"[App]\nMainFile=App.exe\n", Severity::Error, "is not in the new folder"},
        {"[App]\nMainFile=bin\\.\\App.exe\n", Severity::Error, "is not a relative path"},
        {"[App]\nAppName=x\n", Severity::Error, "is not given"},
    };
    // The cases show that MainFile matches regardless of case, takes "/" or a leading backslash,
    // and that a drive, a UNC path or a "." part is rejected.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        const std::string text = c.ini;
        Findings findings;
        LintSettings({{"Update.ini", PackageBytes(text.begin(), text.end())}}, newFiles, findings);
        // A null part means no finding is expected, so the severity is not checked.
        if (!c.part) {
            // The streamed message is only evaluated when the expectation fails, and then
            // findings[0] exists.
            EXPECT_TRUE(findings.empty()) << findings[0].message;
            continue;
        }
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].severity, c.severity);
        EXPECT_NE(findings[0].message.find(c.part), std::string::npos) << findings[0].message;
    }
}

} // namespace
