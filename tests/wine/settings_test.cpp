// The package settings as the applier reads them: every key through the one
// reader that the applier's code calls for it, on settings files written by
// the test, with the value each reader must see written out.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/state.h"

namespace {

class SettingsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char folder[MAX_PATH];
        GetTempPathA(sizeof folder, folder);
        GetTempFileNameA(folder, "set", 0, SettingsFile);
        DeleteFileA(SettingsFile);
    }
    void TearDown() override { DeleteFileA(SettingsFile); }
    void WriteSettings(const std::string& text) {
        FILE* file = std::fopen(SettingsFile, "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
    // A text key as its reader sees it, checking that nothing is written past
    // the room and that the length returned is the length read.
    std::string Text(int key) {
        char buffer[TextRoom + 8];
        std::memset(buffer, '#', sizeof buffer);
        int length = ReadSettingText(key, buffer, TextRoom);
        EXPECT_EQ(buffer[TextRoom], '#') << "written past the room";
        EXPECT_EQ(length, (int)std::strlen(buffer));
        return buffer;
    }
};

struct KeyCase {
    const char* name;
    int key;
    const char* file; // nullptr: no settings file at all
    const char* text; // the value a text key reads; nullptr for an integer key
    int number;       // the value an integer key reads
};

class SettingKeys : public SettingsTest, public ::testing::WithParamInterface<KeyCase> {
  protected:
    void Expect(const KeyCase& c) {
        if (c.file != nullptr)
            WriteSettings(c.file);
        if (c.text != nullptr) {
            EXPECT_EQ(Text(c.key), c.text);
            EXPECT_EQ(ReadSettingInt(c.key), 0) << "a text key is no number";
        } else {
            EXPECT_EQ(ReadSettingInt(c.key), c.number);
            EXPECT_EQ(Text(c.key), "") << "an integer key is no text";
        }
    }
};

TEST_P(SettingKeys, ReadsTheValueOrTheDefault) {
    Expect(GetParam());
}

// Section and key names in another letter case, blanks and one pair of
// quotation marks around values.
constexpr char everyKey[] = "[app]\n"
                            "appname = \"  Quoted Name  \"\n"
                            "MAINFILE=bin\\main.exe\n"
                            "applierMUTEX=Applier Mutex\n"
                            "TargetMutex=  Target  \n"
                            "Silence=0\n"
                            "ShowBgw=12abc\n"
                            "SHOWSPLASH=x1\n"
                            "[AUTHOR]\n"
                            "copyright=(c) Someone\n"
                            "[path]\n"
                            "softwarepath=C:\\Program Files\\Demo\n"
                            "backupdirectory=Old Versions\n"
                            "[SHELLEXEC]\n"
                            "command=setup.exe\n"
                            "PARAMETER=/quiet /norestart\n"
                            "showwindow=3\n";
// Every key present with an empty value.
constexpr char emptyValues[] = "[App]\nAppName=\nMainFile=\nApplierMutex=\nTargetMutex=\n"
                               "Silence=\nShowBGW=\nShowSplash=\n[Author]\nCopyRight=\n"
                               "[Path]\nSoftWarePath=\nBackupDirectory=\n"
                               "[ShellExec]\nCommand=\nParameter=\nShowWindow=\n";
// Every key, but each in a section where the applier does not look for it.
constexpr char wrongSections[] = "[Path]\nAppName=x\nMainFile=x\nSilence=0\nShowBGW=0\n"
                                 "ShowSplash=0\nCommand=x\nShowWindow=5\n"
                                 "[App]\nCopyRight=x\nSoftWarePath=x\nBackupDirectory=x\n"
                                 "Parameter=x\nApplierMutex2=x\n[Author]\nTargetMutex=x\n";

// A value of 400 characters is cut to 259, the room less its zero.
const std::string longFile = "[Path]\nSoftWarePath=C:\\" + std::string(400, 'p') + "\n";
const std::string longSeen = "C:\\" + std::string(256, 'p');

const KeyCase keyCases[] = {
    {"AppName", SettingAppName, everyKey, "  Quoted Name  ", 0},
    {"MainFile", SettingMainFile, everyKey, "bin\\main.exe", 0},
    {"ApplierMutex", SettingApplierMutex, everyKey, "Applier Mutex", 0},
    {"TargetMutex", SettingTargetMutex, everyKey, "Target", 0},
    {"Silence", SettingSilence, everyKey, nullptr, 0},
    {"ShowBGW", SettingShowBGW, everyKey, nullptr, 12},
    {"ShowSplashNotANumber", SettingShowSplash, everyKey, nullptr, 0},
    {"CopyRight", SettingCopyRight, everyKey, "(c) Someone", 0},
    {"SoftWarePath", SettingSoftWarePath, everyKey, "C:\\Program Files\\Demo", 0},
    {"BackupDirectory", SettingBackupDirectory, everyKey, "Old Versions", 0},
    {"Command", SettingCommand, everyKey, "setup.exe", 0},
    {"Parameter", SettingParameter, everyKey, "/quiet /norestart", 0},
    {"ShowWindow", SettingShowWindow, everyKey, nullptr, 3},

    // Present but empty: "" for a text key, whatever its default; an integer
    // key keeps its default, as when it is missing.
    {"EmptyBackupDirectory", SettingBackupDirectory, emptyValues, "", 0},
    {"EmptyAppName", SettingAppName, emptyValues, "", 0},
    {"EmptySilence", SettingSilence, emptyValues, nullptr, 1},
    {"EmptyShowWindow", SettingShowWindow, emptyValues, nullptr, 0},

    {"LongValueCutTo259", SettingSoftWarePath, longFile.c_str(), longSeen.c_str(), 0},
};
INSTANTIATE_TEST_SUITE_P(Keys, SettingKeys, ::testing::ValuesIn(keyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Every key's default, seen when there is no settings file, and when each
// key stands in a section where the applier does not look for it.
const KeyCase defaultCases[] = {
    {"AppName", SettingAppName, nullptr, "", 0},
    {"MainFile", SettingMainFile, nullptr, "", 0},
    {"ApplierMutex", SettingApplierMutex, nullptr, "", 0},
    {"TargetMutex", SettingTargetMutex, nullptr, "", 0},
    {"Silence", SettingSilence, nullptr, nullptr, 1},
    {"ShowBGW", SettingShowBGW, nullptr, nullptr, 1},
    {"ShowSplash", SettingShowSplash, nullptr, nullptr, 1},
    {"CopyRight", SettingCopyRight, nullptr, "", 0},
    {"SoftWarePath", SettingSoftWarePath, nullptr, "", 0},
    {"BackupDirectory", SettingBackupDirectory, nullptr, "Tarvelion.bak", 0},
    {"Command", SettingCommand, nullptr, "", 0},
    {"Parameter", SettingParameter, nullptr, "", 0},
    {"ShowWindow", SettingShowWindow, nullptr, nullptr, 0},
};

class SettingDefaults : public SettingKeys {};

TEST_P(SettingDefaults, WithoutTheFile) {
    Expect(GetParam());
}

TEST_P(SettingDefaults, WithTheKeysInOtherSections) {
    KeyCase c = GetParam();
    c.file = wrongSections;
    Expect(c);
}

INSTANTIATE_TEST_SUITE_P(Keys, SettingDefaults, ::testing::ValuesIn(defaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, KeysOutOfRangeReadAsNothing) {
    WriteSettings(everyKey);
    EXPECT_EQ(Text(-1), "");
    EXPECT_EQ(Text(SettingKeyCount), "");
    EXPECT_EQ(ReadSettingInt(SettingKeyCount), 0);
    EXPECT_EQ(WriteSettingText(SettingKeyCount, "x"), 0);
    EXPECT_EQ(WriteSettingText(SettingSilence, "0"), 0) << "only text keys are written";
    EXPECT_EQ(ReadSettingInt(SettingSilence), 0);
}

TEST_F(SettingsTest, WriteBackReplacesTheValueAndKeepsTheRest) {
    WriteSettings("[Path]\nSoftWarePath=C:\\Old\nBackupDirectory=Saved\n[App]\nAppName=Demo\n");
    EXPECT_NE(WriteSettingText(SettingSoftWarePath, "D:\\New Folder"), 0);
    EXPECT_EQ(Text(SettingSoftWarePath), "D:\\New Folder");
    EXPECT_EQ(Text(SettingBackupDirectory), "Saved");
    EXPECT_EQ(Text(SettingAppName), "Demo");
}

TEST_F(SettingsTest, WriteBackMakesAMissingFile) {
    EXPECT_NE(WriteSettingText(SettingSoftWarePath, "E:\\Games"), 0);
    EXPECT_EQ(Text(SettingSoftWarePath), "E:\\Games");
}

} // namespace
