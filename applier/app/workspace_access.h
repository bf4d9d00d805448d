// Who may change the workspace. An elevated run writes what it unpacked
// into the installed program's folder, so the workspace must not be open to
// the user's other, unelevated processes; a run that is not elevated has
// nothing to guard against them and keeps the default security.
#pragma once
#include <windows.h>

// 1 when the process token is elevated; 0 when not, or when the system
// cannot say (a system without elevation).
int RunsElevated(void);
// Creates the workspace folder at path: with the administrators' descriptor
// (app/workspace_sddl.h) when elevated, else with default security. 1 when
// it was made; 0 with the system's error as the last error.
int CreateWorkspaceFolder(const char* path);
// Keeps the workspace folder open, without delete sharing, until
// ReleaseWorkspaceFolder: the folder cannot be renamed away and another put
// at its path, which the user could otherwise do with the rights the
// temporary folder gives over its entries. 1 when it is held.
int HoldWorkspaceFolder(const char* path);
void ReleaseWorkspaceFolder(void);
