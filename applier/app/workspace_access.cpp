#include "app/workspace_access.h"

#include <sddl.h>

#include "app/workspace_sddl.h"

static HANDLE HeldWorkspace = INVALID_HANDLE_VALUE;

int RunsElevated(void) {
    HANDLE token = NULL;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return 0;
    TOKEN_ELEVATION elevation;
    DWORD size = 0;
    int elevated =
        GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
        elevation.TokenIsElevated != 0;
    CloseHandle(token);
    return elevated;
}

int CreateWorkspaceFolder(const char* path) {
    if (!RunsElevated())
        return CreateDirectoryA(path, NULL);
    // Never the default security instead: an elevated workspace that the
    // user can change is the thing to avoid.
    SECURITY_ATTRIBUTES attributes;
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = FALSE;
    attributes.lpSecurityDescriptor = NULL;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(
            AdminWorkspaceSddl(), SDDL_REVISION_1, &attributes.lpSecurityDescriptor, NULL))
        return 0;
    BOOL made = CreateDirectoryA(path, &attributes);
    DWORD error = GetLastError();
    LocalFree(attributes.lpSecurityDescriptor);
    SetLastError(error);
    return made;
}

int HoldWorkspaceFolder(const char* path) {
    // FILE_FLAG_BACKUP_SEMANTICS opens a folder; its entries may still be
    // made, changed and deleted by this process through their paths.
    HeldWorkspace = CreateFileA(path, FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, NULL);
    return HeldWorkspace != INVALID_HANDLE_VALUE;
}

void ReleaseWorkspaceFolder(void) {
    if (HeldWorkspace == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(HeldWorkspace);
    HeldWorkspace = INVALID_HANDLE_VALUE;
}
