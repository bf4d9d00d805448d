// The copy that is flushed under a temporary name and renamed into place:
// what the target holds afterwards, and that no temporary file is left,
// whether the copy succeeds or not.
#include "engine_fixture.h"

#include "patch/durable_copy.h"

using namespace engine_test;

namespace {

using Files = std::map<std::string, std::string>;

// One table row: the files written into the destination folder before the copy, the copy's source
// and target, the expected return, and every file the folder must hold afterwards.
struct CopyCase {
    const char* name;
    Files before;       // in the destination folder
    const char* source; // relative to it
    const char* target;
    // Passed as CopyFileDurably's last argument: with 0, an existing target makes the copy return
    // 0 and keep its old bytes, as the third row shows.
    int replace;
    // The expected return: 1 when the target ends up with the source's bytes, 0 when the folder
    // must stay as it was.
    int copied;
    Files after;
};

// clang-format off
const CopyCase Cases[] = {
    {"a new name", {{"old.bin", "old bytes"}}, "old.bin", "copy.bin", 0, 1,
     {{"old.bin", "old bytes"}, {"copy.bin", "old bytes"}}},
    {"over a file, replacing", {{"old.bin", "old bytes"}, {"copy.bin", "stale"}},
     "old.bin", "copy.bin", 1, 1, {{"old.bin", "old bytes"}, {"copy.bin", "old bytes"}}},
    {"over a file, not replacing", {{"old.bin", "old bytes"}, {"copy.bin", "older"}},
     "old.bin", "copy.bin", 0, 0, {{"old.bin", "old bytes"}, {"copy.bin", "older"}}},
    {"an empty file", {{"empty.bin", ""}}, "empty.bin", "copy.bin", 0, 1,
     {{"empty.bin", ""}, {"copy.bin", ""}}},
    {"a missing source", {{"other.bin", "x"}}, "missing.bin", "copy.bin", 1, 0,
     {{"other.bin", "x"}}},
    {"into a missing folder", {{"old.bin", "old bytes"}}, "old.bin", "no\\copy.bin", 0, 0,
     {{"old.bin", "old bytes"}}},
};
// clang-format on

class DurableCopy : public EngineFolders {};

TEST_F(DurableCopy, TargetHoldsTheWholeCopyOrIsUntouched) {
    for (const CopyCase& c : Cases) {
        // All rows run inside one test, so the trace names the failing row in every failure
        // message.
        SCOPED_TRACE(c.name);
        // Each row starts from an empty destination, so files or leftovers of the previous row
        // cannot count against this one.
        RemoveAll(dest);
        CreateDirectoryA(dest.c_str(), nullptr);
        for (const auto& [name, content] : c.before)
            ASSERT_TRUE(WriteBytes(D(name), B(content)));
        EXPECT_EQ(
            CopyFileDurably(D(c.source).c_str(), D(c.target).c_str(), dest.c_str(), c.replace),
            c.copied);
        // Anything else, a temporary PCH file above all, is a leftover.
        EXPECT_EQ(Tree(dest), c.after);
    }
}

TEST_F(DurableCopy, ReadOnlySourceGivesAReadOnlyCopyWithItsTimes) {
    ASSERT_TRUE(WriteBytes(D("ro.bin"), B("kept read-only")));
    HANDLE f =
        CreateFileA(D("ro.bin").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // A fixed last-write time, set while the file can still be opened for writing; the copy must
    // carry it over.
    FILETIME when = {0x12345600, 0x01d00000};
    SetFileTime(f, nullptr, nullptr, &when);
    CloseHandle(f);
    // Read-only is set only after the time, because a write handle cannot be opened on a read-only
    // file.
    SetFileAttributesA(D("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY);

    ASSERT_EQ(CopyFileDurably(D("ro.bin").c_str(), D("copy.bin").c_str(), dest.c_str(), 0), 1);
    EXPECT_EQ(ReadText(D("copy.bin")), "kept read-only");
    EXPECT_TRUE(GetFileAttributesA(D("copy.bin").c_str()) & FILE_ATTRIBUTE_READONLY);
    WIN32_FILE_ATTRIBUTE_DATA info;
    ASSERT_TRUE(GetFileAttributesExA(D("copy.bin").c_str(), GetFileExInfoStandard, &info));
    EXPECT_EQ(CompareFileTime(&info.ftLastWriteTime, &when), 0);
    // Read-only files cannot be deleted, so both are cleared for the folder's later removal.
    SetFileAttributesA(D("ro.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(D("copy.bin").c_str(), FILE_ATTRIBUTE_NORMAL);
}

} // namespace
