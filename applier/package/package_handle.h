// The program's own file, held open from the first step of start-up to the
// end of the process. The user vouched for the file that was started (and
// its signature for its bytes); every later read of the package goes through
// this one handle, never through the file's path again, so that another
// file put at that path meanwhile is never read.
#pragma once
#include <windows.h>

// Opens the program's own file for reading, sharing read access alone: while
// the process runs, nobody may write to the file, delete it or rename it.
// 1 when it is open; 0 when the name cannot be had or the file not opened
// (for instance because another process writes to it), and then every read
// of the package fails.
int OpenPackageFile(void);
// The handle that OpenPackageFile opened; INVALID_HANDLE_VALUE before that
// or after a failure.
HANDLE PackageFile(void);
