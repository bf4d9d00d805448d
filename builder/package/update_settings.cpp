#include "package/update_settings.h"

#include "package/ini_file.h"

UpdateSettings ReadUpdateSettings(const PackageBytes* updateIni) {
    UpdateSettings settings;
    if (updateIni) {
        const IniFile ini = ParseIni(std::string(updateIni->begin(), updateIni->end()));
        settings.mainFile = ini.Value("App", "MainFile").value_or("");
        settings.silence = ini.Integer("App", "Silence", 1) != 0;
    }
    return settings;
}
