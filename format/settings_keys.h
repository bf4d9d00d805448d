// The package settings, Update.ini: every key the applier reads, named once
// here with its section and its default, so that the applier, lint and
// verify read the same keys by the same rules.
//   [App]       AppName "", MainFile "", ApplierMutex "", TargetMutex "",
//               Silence 1, ShowBGW 1, ShowSplash 1
//   [Author]    CopyRight ""
//   [Path]      SoftWarePath "", BackupDirectory "Tarvelion.bak"
//   [ShellExec] Command "", Parameter "", ShowWindow 0
// Section and key names match without regard to case. A text key present
// with an empty value reads as "", whatever its default; an integer key
// reads as the decimal number its value begins with, else its default.
// Portable: no Windows header.
#pragma once

// The backup folder when the package names none.
#define DEFAULT_BACKUP_DIRECTORY "Tarvelion.bak"

enum SettingKey {
    SettingAppName,
    SettingMainFile,
    SettingApplierMutex,
    SettingTargetMutex,
    SettingSilence,
    SettingShowBGW,
    SettingShowSplash,
    SettingCopyRight,
    SettingSoftWarePath,
    SettingBackupDirectory,
    SettingCommand,
    SettingParameter,
    SettingShowWindow,
    SettingKeyCount
};

struct SettingName {
    const char* section;
    const char* key;
    const char* textDefault; // null for an integer key
    int intDefault;
};

// The key's names and default; null for a number out of range.
const SettingName* SettingNameOf(int key);
