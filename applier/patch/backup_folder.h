// Where a completed run keeps the previous versions of the files it replaced,
// and the names by which a run knows its own files and folders
// (format/run_names.h).
#pragma once
#include "format/run_names.h"

// Writes destination\setting\ into out (MAX_PATH characters). The setting is
// used only when it is a relative path that stays strictly below the
// destination (the rules of patch paths), does not name a staging folder of a
// run (BAK*.tmp at its top) and fits; any other value, the empty one
// included, gives the default folder (DefaultBackupDirectory) instead, so an update always has
// a backup folder of its own. Returns 1 when the setting was used, 2 when the
// default was, 0 (out empty) when not even the default fits.
int ResolveBackupFolder(char* out, const char* destination, const char* setting);

// 1 when relativePath (with or without its leading backslash) names the
// staging folder's marker.
int IsStagingMarkerPath(const char* relativePath);
