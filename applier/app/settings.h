// The package settings, Update.ini in the workspace, read with the platform's
// profile-string services on every use (section and key names match without
// regard to case; a value longer than its room is cut to room - 1).
//
// Every key is named once, in the table of settings.cpp, with its section
// and its default; the readers name keys only by these numbers, so no caller
// spells a section, a key or a default of its own.
//   [App]       AppName "", MainFile "", ApplierMutex "", TargetMutex "",
//               Silence 1, ShowBGW 1, ShowSplash 1
//   [Author]    CopyRight ""
//   [Path]      SoftWarePath "", BackupDirectory "Tarvelion.bak"
//   [ShellExec] Command "", Parameter "", ShowWindow 0
// A text key present with an empty value reads as "", whatever its default.
#pragma once
#include <windows.h>

// The backup folder when the package names none.
inline constexpr char DefaultBackupDirectory[] = "Tarvelion.bak";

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

// Reads a text key into buffer (room characters with the zero); returns its
// length. An integer key, or a key out of range, reads as "".
int ReadSettingText(int key, char* buffer, int room);
// Reads an integer key: the decimal number the value begins with, else the
// key's default. A text key, or a key out of range, reads as 0.
int ReadSettingInt(int key);
// Writes a text key (the Destination page's one write-back); returns the
// platform's result, 0 for an integer key.
int WriteSettingText(int key, const char* value);
