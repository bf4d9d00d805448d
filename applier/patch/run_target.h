// Where the running update works: the destination folder. UpdateWorker sets
// it when a run starts; the entries and the staged files are read against it.
#pragma once
#include <windows.h>

extern char RunDestination[MAX_PATH];
