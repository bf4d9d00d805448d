// The names of the files a package carries, as the applier writes them into
// its workspace and the builder packs them. Plain macros, so that the
// applier's resource script can use them too.
#pragma once

// Stream 2 holds this file alone.
#define PATCH_DATA_FILE_NAME "Patch.dat"

// Stream 1.
#define SETTINGS_FILE_NAME "Update.ini"
#define LANGUAGE_FILE_NAME "Language.ini"
#define LICENCE_FILE_NAME "License.txt"
#define GUIDE_FILE_NAME "Guide.txt"
#define README_FILE_NAME "Readme.txt"
#define PANEL_BITMAP_FILE_NAME "Package.bmp"
#define SPLASH_BITMAP_FILE_NAME "Splash.bmp"
