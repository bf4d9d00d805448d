// Where a completed run keeps the previous versions of the files it replaced,
// and the names by which a run knows its own files and folders.
#pragma once

// The marker at the top of a staging folder (see staging_folder.h).
#define STAGING_MARKER_NAME "Tarvelion.stage"

// Writes destination\setting\ into out (MAX_PATH characters). The setting is
// used only when it is a relative path that stays strictly below the
// destination (the rules of patch paths), does not name a staging folder of a
// run (BAK*.tmp at its top) and fits; any other value, the empty one
// included, gives the default folder (DefaultBackupDirectory) instead, so an update always has
// a backup folder of its own. Returns 1 when the setting was used, 2 when the
// default was, 0 (out empty) when not even the default fits.
int ResolveBackupFolder(char* out, const char* destination, const char* setting);

// 1 when name's first path component has the form of a staging folder's name:
// "BAK", one to four hexadecimal digits, ".tmp" (any letter case).
int IsStagingFolderName(const char* name);
// The same form with another three-letter prefix ("PCH" for the run's
// temporary files), as the platform makes temporary names.
int IsTemporaryName(const char* name, const char* prefix);
// 1 when relativePath (with or without its leading backslash) names the
// staging folder's marker.
int IsStagingMarkerPath(const char* relativePath);
