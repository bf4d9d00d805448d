/*
 * Starts both settings at their defaults, then, when Update.ini bytes are given, parses them and
 * takes MainFile and Silence key by key. A key the file leaves out keeps its default, and any
 * nonzero Silence integer turns it on.
 */
#include "package/update_settings.h"

#include "format/settings_keys.h"
#include "package/ini_file.h"

UpdateSettings ReadUpdateSettings(const PackageBytes* updateIni) {
    const SettingName* mainFile = SettingNameOf(SettingMainFile);
    const SettingName* silence = SettingNameOf(SettingSilence);
    UpdateSettings settings;
    settings.mainFile = mainFile->textDefault;
    settings.silence = silence->intDefault != 0;
    if (updateIni) {
        const IniFile ini = ParseIni(std::string(updateIni->begin(), updateIni->end()));
        settings.mainFile =
            ini.Value(mainFile->section, mainFile->key).value_or(mainFile->textDefault);
        settings.silence = ini.Integer(silence->section, silence->key, silence->intDefault) != 0;
    }
    return settings;
}
