/*
 * Holds one row per SettingKey, indexed by the enum, so a row added or moved must follow the
 * enum's order; SettingNameOf returns a row's address only after a range check.
 */
#include "format/settings_keys.h"

namespace {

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
    {"Path", "BackupDirectory", DEFAULT_BACKUP_DIRECTORY, 0},
    {"ShellExec", "Command", "", 0},
    {"ShellExec", "Parameter", "", 0},
    {"ShellExec", "ShowWindow", nullptr, 0},
};

} // namespace

const SettingName* SettingNameOf(int key) {
    return key >= 0 && key < SettingKeyCount ? &Settings[key] : nullptr;
}
