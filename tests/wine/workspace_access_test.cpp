// The descriptor an elevated run makes its workspace with, converted by the
// system and read back through its security calls: the owner, each entry of
// the access list and the label. Wine keeps no access list on its files and
// enforces none, so what is shown here is the descriptor the applier asks
// for, not that the system then refuses anyone.
#include <windows.h>

#include <sddl.h>

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/workspace_access.h"
#include "app/workspace_sddl.h"

namespace {

struct Converted {
    PSECURITY_DESCRIPTOR sd = nullptr;
    Converted() {
        ConvertStringSecurityDescriptorToSecurityDescriptorA(AdminWorkspaceSddl(), SDDL_REVISION_1,
                                                             &sd, nullptr);
    }
    ~Converted() { LocalFree(sd); }
    // The access list or the label list; null when absent.
    PACL List(bool label) const {
        BOOL present = FALSE, defaulted = FALSE;
        PACL list = nullptr;
        BOOL read = label ? GetSecurityDescriptorSacl(sd, &present, &list, &defaulted)
                          : GetSecurityDescriptorDacl(sd, &present, &list, &defaulted);
        return read && present ? list : nullptr;
    }
};

std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text))
        return "?";
    std::string out = text;
    LocalFree(text);
    return out;
}

std::string WellKnown(WELL_KNOWN_SID_TYPE type) {
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD size = sizeof sid;
    if (!CreateWellKnownSid(type, nullptr, sid, &size))
        return "none";
    return SidText(sid);
}

// Every right that changes a file or folder, its entries, its access list or owner.
const DWORD ChangingRights = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA |
                             FILE_WRITE_EA | FILE_WRITE_ATTRIBUTES | FILE_DELETE_CHILD | DELETE |
                             WRITE_DAC | WRITE_OWNER;

TEST(WorkspaceDescriptor, OwnedByAdministratorsWithAProtectedList) {
    Converted c;
    ASSERT_TRUE(c.sd) << GetLastError();
    PSID owner = nullptr;
    BOOL defaulted = TRUE;
    ASSERT_TRUE(GetSecurityDescriptorOwner(c.sd, &owner, &defaulted));
    ASSERT_TRUE(owner);
    EXPECT_EQ(SidText(owner), WellKnown(WinBuiltinAdministratorsSid));
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ASSERT_TRUE(GetSecurityDescriptorControl(c.sd, &control, &revision));
    EXPECT_TRUE(control & SE_DACL_PRESENT);
    EXPECT_TRUE(control & SE_DACL_PROTECTED) << "the temporary folder's entries would be inherited";
}

TEST(WorkspaceDescriptor, OnlySystemAndAdministratorsMayChangeAndAllIsInherited) {
    Converted c;
    ASSERT_TRUE(c.sd);
    PACL dacl = c.List(false);
    ASSERT_TRUE(dacl) << "a null list would let everyone do everything";
    std::map<std::string, DWORD> granted;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* header = nullptr;
        ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
        ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE);
        EXPECT_EQ(header->AceFlags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                  OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        EXPECT_FALSE(header->AceFlags & INHERIT_ONLY_ACE);
        auto* ace = reinterpret_cast<ACCESS_ALLOWED_ACE*>(header);
        granted[SidText(&ace->SidStart)] |= ace->Mask;
    }
    const std::string system = WellKnown(WinLocalSystemSid);
    const std::string administrators = WellKnown(WinBuiltinAdministratorsSid);
    EXPECT_EQ(granted[system], static_cast<DWORD>(FILE_ALL_ACCESS));
    EXPECT_EQ(granted[administrators], static_cast<DWORD>(FILE_ALL_ACCESS));
    for (const auto& [sid, mask] : granted) {
        if (sid != system && sid != administrators) {
            EXPECT_EQ(mask & ChangingRights, 0u) << sid << " may change the workspace";
        }
    }
    // The user's unelevated programs may read the read-me they are asked to open.
    EXPECT_EQ(granted[WellKnown(WinAuthenticatedUserSid)], DWORD(GENERIC_READ | GENERIC_EXECUTE));
}

TEST(WorkspaceDescriptor, AHighLabelThatRefusesWritesFromBelow) {
    Converted c;
    ASSERT_TRUE(c.sd);
    PACL sacl = c.List(true);
    ASSERT_TRUE(sacl);
    ASSERT_EQ(sacl->AceCount, 1u);
    ACE_HEADER* header = nullptr;
    ASSERT_TRUE(GetAce(sacl, 0, reinterpret_cast<void**>(&header)));
    ASSERT_EQ(header->AceType, SYSTEM_MANDATORY_LABEL_ACE_TYPE);
    EXPECT_EQ(header->AceFlags, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
    auto* label = reinterpret_cast<SYSTEM_MANDATORY_LABEL_ACE*>(header);
    EXPECT_EQ(label->Mask, DWORD(SYSTEM_MANDATORY_LABEL_NO_WRITE_UP));
    EXPECT_EQ(SidText(&label->SidStart), WellKnown(WinHighLabelSid));
}

// The folder is made, with the descriptor when this process is elevated, and
// held: while held it cannot be renamed away, and once let go it can.
TEST(WorkspaceFolder, MadeAndHeldAgainstARename) {
    char temp[MAX_PATH];
    ASSERT_TRUE(GetTempPathA(MAX_PATH, temp));
    std::string folder =
        std::string(temp) + "workspace_access_test." + std::to_string(GetCurrentProcessId());
    std::string moved = folder + ".moved";
    ASSERT_TRUE(CreateWorkspaceFolder(folder.c_str())) << GetLastError();
    ASSERT_TRUE(HoldWorkspaceFolder(folder.c_str()));
    EXPECT_FALSE(MoveFileA(folder.c_str(), moved.c_str()));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Files are still made and deleted inside.
    std::string inner = folder + "\\Update.ini";
    HANDLE file = CreateFileA(inner.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(DeleteFileA(inner.c_str()));
    ReleaseWorkspaceFolder();
    EXPECT_TRUE(MoveFileA(folder.c_str(), moved.c_str()));
    EXPECT_TRUE(RemoveDirectoryA(moved.c_str()));
    RemoveDirectoryA(folder.c_str());
}

} // namespace
