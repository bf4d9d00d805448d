#include "patch/run_target.h"

// The destination folder's path, shared by the patch code during a run.
char RunDestination[MAX_PATH];
