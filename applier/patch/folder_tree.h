// Recursive folder walks and deletion, used by the update run and exit.
//
// Every path is built in a buffer of MAX_PATH characters. A name whose path
// would not fit is passed over (not deleted), so a tree deeper
// than MAX_PATH is handled as far as it fits and no buffer is overrun; a folder
// that still holds such a name is not removed.
#pragma once

// Deletes everything below folder and then folder itself; non-zero when the folder is gone.
int DeleteTree(const char* folder);
// Removes folder and every folder below it that holds no file; files stay.
// Non-zero when folder itself is gone.
int RemoveEmptyFolders(const char* folder);
// The same for every folder below folder, which itself stays.
void RemoveEmptySubfolders(const char* folder);

// Called for every file below a tree: its path relative to the tree's root
// (sub\name, no leading backslash) and its full path.
typedef void (*TreeFileFunction)(void* context, const char* relativePath, const char* fullPath);
// Visits every file below root, folders first where they come. 1 when every
// name could be visited; 0 when one did not fit MAX_PATH or a folder could
// not be searched (a missing root has nothing to visit and gives 1).
int WalkTreeFiles(const char* root, TreeFileFunction visit, void* context);

// Writes base, one backslash and more (its leading backslashes dropped) into
// out, which holds MAX_PATH characters. 0, with out left empty, when the result
// would not fit or base is empty: an empty base would make the path relative to
// the root of the current drive.
int JoinPath(char* out, const char* base, const char* more);
