// The folder walks and DeleteTree on real folders: read-only files, nesting, missing
// folders, a file held open, and a tree deeper than MAX_PATH.
#include "engine_fixture.h"

#include "patch/folder_tree.h"

using namespace engine_test;

namespace {

using Files = std::map<std::string, std::string>;

// Adds Put, which builds a folder from a Files map: a key ending in a backslash makes a folder,
// any other key makes a file with that content. std::map sorts a key before every longer key it is
// a prefix of, so "sub\\" is made before "sub\\b.txt" and each parent exists before its children.
class FolderTree : public EngineFolders {
  protected:
    void Put(const std::string& folder, const Files& files) {
        CreateDirectoryA(folder.c_str(), nullptr);
        for (const auto& [name, content] : files) {
            std::string path = folder + "\\" + name;
            if (path.back() == '\\') {
                CreateDirectoryA(path.c_str(), nullptr);
            } else {
                ASSERT_TRUE(WriteBytes(path, B(content))) << path;
            }
        }
    }
};

// Seven entries, four files and three folders; "sub\\empty\\" holds nothing, so it is the one
// entry RemoveEmptyFolders takes away later (7 - 1 = 6 left).
const Files Nested = {{"a.txt", "a"},      {"ro.txt", "read-only"}, {"sub\\", ""},
                      {"sub\\b.txt", "b"}, {"sub\\deeper\\", ""},   {"sub\\deeper\\c.txt", "c"},
                      {"sub\\empty\\", ""}};

TEST_F(FolderTree, DeleteTreeRemovesReadOnlyFilesAndNestedFolders) {
    std::string folder = root + "\\tree";
    Put(folder, Nested);
    // DeleteTree must clear these attributes itself: the test expects success with ro.txt
    // read-only and b.txt read-only and hidden.
    SetFileAttributesA((folder + "\\ro.txt").c_str(), FILE_ATTRIBUTE_READONLY);
    SetFileAttributesA((folder + "\\sub\\b.txt").c_str(),
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    EXPECT_NE(DeleteTree(folder.c_str()), 0);
    EXPECT_FALSE(Exists(folder));
}

TEST_F(FolderTree, DeleteTreeOfWhatCannotBeDeleted) {
    EXPECT_EQ(DeleteTree((root + "\\missing").c_str()), 0);
    EXPECT_TRUE(Exists(dest));
    // An empty path would mean the root of the current drive: refused.
    SetCurrentDirectoryA(dest.c_str());
    ASSERT_TRUE(WriteBytes(D("keep.txt"), B("keep")));
    EXPECT_EQ(DeleteTree(""), 0);
    EXPECT_TRUE(Exists(D("keep.txt")));
}

TEST_F(FolderTree, DeleteTreeLeavesAFileHeldOpenAndTheFoldersAboveIt) {
    std::string folder = root + "\\tree";
    Put(folder, Nested);
    // Share mode 0 opens c.txt exclusively, so it cannot be deleted while held; the result is 0,
    // and only c.txt and the two folders that hold it stay.
    HANDLE held = CreateFileA((folder + "\\sub\\deeper\\c.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(DeleteTree(folder.c_str()), 0);
    // Closed before Tree reads the folder, since the exclusive handle would keep c.txt from being
    // read back as "c".
    CloseHandle(held);
    EXPECT_EQ(Tree(folder),
              (Files{{"sub\\", ""}, {"sub\\deeper\\", ""}, {"sub\\deeper\\c.txt", "c"}}));
}

// The walk behind the rollback and the backup: every file once, with its
// path relative to the root.
TEST_F(FolderTree, WalkTreeFilesVisitsEveryFileWithItsRelativePath) {
    std::string folder = root + "\\tree";
    Put(folder, Nested);
    std::map<std::string, std::string> seen;
    // The lambda captures nothing, so it converts to a plain function pointer; &seen comes back as
    // context. Only files are reported, never folders.
    EXPECT_EQ(WalkTreeFiles(
                  folder.c_str(),
                  [](void* context, const char* relative, const char* full) {
                      (*static_cast<std::map<std::string, std::string>*>(context))[relative] = full;
                  },
                  &seen),
              1);
    EXPECT_EQ(seen, (std::map<std::string, std::string>{
                        {"a.txt", folder + "\\a.txt"},
                        {"ro.txt", folder + "\\ro.txt"},
                        {"sub\\b.txt", folder + "\\sub\\b.txt"},
                        {"sub\\deeper\\c.txt", folder + "\\sub\\deeper\\c.txt"}}));
    // The root and sub hold files and stay, and sub\\empty is the only folder that goes.
    EXPECT_EQ(RemoveEmptyFolders(folder.c_str()), 0) << "files stay, so their folders stay";
    EXPECT_FALSE(Exists(folder + "\\sub\\empty"));
    EXPECT_EQ(Tree(folder).size(), Nested.size() - 1);
}

// A chain of folders whose paths pass MAX_PATH, made with the long-path prefix
// that the wide functions take.
std::wstring Wide(const std::string& s) {
    // Each char becomes one wchar_t of the same value, with no code-page conversion.
    return std::wstring(s.begin(), s.end());
}

TEST_F(FolderTree, ATreeDeeperThanMaxPathIsHandledAsFarAsItFits) {
    std::string folder = root + "\\deep";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder;
    const std::string level(40, 'L');
    // Each level adds 41 characters, a backslash and 40 letters. For a 60-character folder that
    // makes 9 levels, 60 + 9 * 41 = 429, past MAX_PATH (260).
    while (path.size() < 400) {
        path += "\\" + level;
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(path)).c_str(), nullptr)) << path.size();
        HANDLE f = CreateFileW((L"\\\\?\\" + Wide(path + "\\f.txt")).c_str(), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(f, INVALID_HANDLE_VALUE);
        CloseHandle(f);
    }
    // The first level's file goes, but its folder stays because it still holds the deeper levels
    // that could not be reached.
    EXPECT_EQ(DeleteTree(folder.c_str()), 0) << "the part that does not fit stays";
    EXPECT_FALSE(Exists(folder + "\\" + level + "\\f.txt"));
    EXPECT_TRUE(Exists(folder + "\\" + level));
}

} // namespace
