/*
 * Maps each SettingKey number to one table row of section, key and default, and reads or writes
 * SettingsFile through the profile-string calls on every use. A null text default marks an integer
 * key; text reads and writes refuse it, and ReadSettingInt refuses text keys, so a key of the
 * wrong kind gives "" or 0.
 */
#include "app/settings.h"

#include "app/state.h"

namespace {

struct SettingName {
    const char* section;
    const char* key;
    const char* textDefault; // null for an integer key
    // Read only when textDefault is null; text rows carry 0 here.
    int intDefault;
};

// In the order of SettingKey.
const SettingName Settings[SettingKeyCount] = {
    {"App", "AppName", "", 0},
    {"App", "MainFile", "", 0},
    {"App", "ApplierMutex", "", 0},
    {"App", "TargetMutex", "", 0},
    {"App", "Silence", nullptr, 1},
    {"App", "ShowBGW", nullptr, 1},
    {"App", "ShowSplash", nullptr, 1},
    {"Author", "CopyRight", "", 0},
    {"Path", "SoftWarePath", "", 0},
    {"Path", "BackupDirectory", DefaultBackupDirectory, 0},
    {"ShellExec", "Command", "", 0},
    {"ShellExec", "Parameter", "", 0},
    {"ShellExec", "ShowWindow", nullptr, 0},
};

// Null for an integer key too, e.g. TextSetting(SettingSilence).
const SettingName* TextSetting(int key) {
    if (key < 0 || key >= SettingKeyCount || Settings[key].textDefault == nullptr)
        return nullptr;
    return &Settings[key];
}

} // namespace

int ReadSettingText(int key, char* buffer, int room) {
    // No room for even the zero, so buffer is left untouched.
    if (room < 1) {
        return 0;
    }
    const SettingName* setting = TextSetting(key);
    if (setting == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    // The count excludes the zero; a missing key copies textDefault.
    return (int)GetPrivateProfileStringA(setting->section, setting->key, setting->textDefault,
                                         buffer, (DWORD)room, SettingsFile);
}

int ReadSettingInt(int key) {
    if (key < 0 || key >= SettingKeyCount || Settings[key].textDefault != nullptr) {
        return 0;
    }
    const SettingName& setting = Settings[key];
    // A missing [ShellExec] ShowWindow gives its intDefault, 0.
    return (int)GetPrivateProfileIntA(setting.section, setting.key, setting.intDefault,
                                      SettingsFile);
}

int WriteSettingText(int key, const char* value) {
    const SettingName* setting = TextSetting(key);
    if (setting == nullptr) {
        return 0;
    }
    return WritePrivateProfileStringA(setting->section, setting->key, value, SettingsFile);
}
