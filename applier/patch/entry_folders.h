// The folders on the way to an entry's file, made before the file is.
#pragma once

// Creates every missing folder on the way to root + relativePath (not the file).
void MakeEntryFolders(const char* relativePath, const char* root);
