// The package settings, Update.ini in the workspace, read with the platform's
// profile-string services on every use (a value longer than its room is cut
// to room - 1). The keys, their sections and defaults are the table of
// format/settings_keys.h; the readers name keys only by its numbers, so no
// caller spells a section, a key or a default of its own.
#pragma once
#include <windows.h>

#include "format/settings_keys.h"

// The backup folder when the package names none.
inline constexpr char DefaultBackupDirectory[] = DEFAULT_BACKUP_DIRECTORY;

// Reads a text key into buffer (room characters with the zero); returns its
// length. An integer key, or a key out of range, reads as "".
int ReadSettingText(int key, char* buffer, int room);
// Reads an integer key: the decimal number the value begins with, else the
// key's default. A text key, or a key out of range, reads as 0.
int ReadSettingInt(int key);
// Writes a text key (the Destination page's one write-back); returns the
// platform's result, 0 for an integer key.
int WriteSettingText(int key, const char* value);
