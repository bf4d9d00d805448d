/*
 * The same readers and writer over the table of format/settings_keys.h, reached through
 * SettingNameOf; a null result counts as an unknown key. A null textDefault marks an integer key,
 * and text calls and ReadSettingInt each refuse the other kind, giving "" or 0.
 */
#include "core/settings.h"

#include "core/state.h"

namespace {

const SettingName* TextSetting(int key) {
    const SettingName* setting = SettingNameOf(key);
    // Integer keys, with a null textDefault, never reach the text calls.
    return setting && setting->textDefault ? setting : nullptr;
}

} // namespace

int ReadSettingText(int key, char* buffer, int room) {
    if (room < 1) {
        return 0;
    }
    const SettingName* setting = TextSetting(key);
    if (setting == nullptr) {
        buffer[0] = 0;
        return 0;
    }
    return (int)GetPrivateProfileStringA(setting->section, setting->key, setting->textDefault,
                                         buffer, (DWORD)room, SettingsFile);
}

int ReadSettingInt(int key) {
    const SettingName* setting = SettingNameOf(key);
    if (setting == nullptr || setting->textDefault != nullptr) {
        return 0;
    }
    return (int)GetPrivateProfileIntA(setting->section, setting->key, setting->intDefault,
                                      SettingsFile);
}

int WriteSettingText(int key, const char* value) {
    const SettingName* setting = TextSetting(key);
    if (setting == nullptr) {
        return 0;
    }
    return WritePrivateProfileStringA(setting->section, setting->key, value, SettingsFile);
}
