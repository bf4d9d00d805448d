// The names by which an update run knows its own files and folders in the
// destination folder: the platform's temporary names (a prefix, one to four
// hexadecimal digits, ".tmp") and the staging folder's marker. The applier
// makes and recognises them; lint refuses a backup folder named like one.
// Portable: no Windows header. Plain macros, for the resource script too.
#pragma once

// The staging folder of a run: BAKxxxx.tmp.
#define STAGING_FOLDER_PREFIX "BAK"
// A rebuilt or copied file on its way to its place: PCHxxxx.tmp.
#define REBUILT_FILE_PREFIX "PCH"
// The marker at the top of a staging folder.
#define STAGING_MARKER_NAME "Tarvelion.stage"

// 1 when name's first path component (leading separators skipped) has the
// form of a temporary name with this three-letter prefix: the prefix, one to
// four hexadecimal digits, ".tmp", in any letter case.
int IsTemporaryName(const char* name, const char* prefix);
// 1 when name's first path component has the form of a staging folder's name.
int IsStagingFolderName(const char* name);
