// Whole update runs on the worker thread, driven by a message-only window that
// stands in for the progress dialog and takes the worker's reports; and
// the update log's lines and stopping rules.
#include "engine_fixture.h"
#include "patch_data_bytes.h"

#include "format/diff_body_writer.h"
#include "package/patch_data_seal.h"
#include "patch/backup_folder.h"
#include "patch/staging_folder.h"
#include "patch/update_job.h"
#include "patch/update_log.h"

#include <commctrl.h>

#include <functional>

using namespace engine_test;

namespace {

using Files = std::map<std::string, std::string>;

// What one stand-in window received.
struct Received {
    std::vector<WPARAM> counts;
    std::vector<WPARAM> positions;
    std::vector<std::string> texts;
    std::vector<int> done;
    std::function<void(const std::string&)> onText;
};

LRESULT CALLBACK SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Received* r = reinterpret_cast<Received*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (r) {
        switch (message) {
        case WM_UPDATE_COUNT:
            r->counts.push_back(wParam);
            return 0;
        case WM_UPDATE_PROGRESS:
            r->positions.push_back(wParam);
            return 0;
        case WM_UPDATE_ENTRY:
            r->texts.push_back(reinterpret_cast<const char*>(lParam));
            if (r->onText)
                r->onText(r->texts.back());
            return 0;
        case WM_UPDATE_DONE:
            r->done.push_back(static_cast<int>(wParam));
            // GetMessage handles sent messages without returning: wake it.
            PostQuitMessage(0);
            return 0;
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

HWND MakeSink(Received* r) {
    static ATOM atom = [] {
        WNDCLASSA c = {};
        c.lpfnWndProc = SinkProc;
        c.hInstance = GetModuleHandleA(nullptr);
        c.lpszClassName = "EngineTestSink";
        return RegisterClassA(&c);
    }();
    (void)atom;
    HWND w = CreateWindowA("EngineTestSink", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
    return w;
}

class UpdateRun : public EngineFolders {
  protected:
    Received dialog;
    UpdateJob job{};
    std::string backup;

    void SetUp() override {
        EngineFolders::SetUp();
        backup = dest + "\\Tarvelion.bak\\";
        dialog = Received{};
        lstrcpyA(MainFileName, "Prog.exe");
        lstrcpyA(PatchDataName, "Patch.dat");
    }
    void TearDown() override {
        CurrentJob = nullptr;
        EngineFolders::TearDown();
    }

    // As unpacking does: writes the file and seals its bytes for the run.
    void WritePatchData(const Bytes& data) {
        ASSERT_TRUE(WriteBytes(workspace + "\\Patch.dat", data));
        SealPatchData(data.data(), data.size());
    }
    void Put(const Files& files) {
        for (const auto& [name, content] : files) {
            std::string path = D(name);
            CreateDirectoryA(path.substr(0, path.rfind('\\')).c_str(), nullptr);
            if (path.back() != '\\') {
                ASSERT_TRUE(WriteBytes(path, B(content)));
            }
        }
    }

    // Runs the worker on its own thread and pumps this thread's messages, as
    // the progress dialog's modal loop does, until WM_UPDATE_DONE arrives.
    int Run(int backupChoice) {
        HWND d = MakeSink(&dialog);
        job.backupChoice = backupChoice;
        job.destinationFolder = dest.c_str();
        job.backupFolder = backup.c_str();
        job.patchDataName = PatchDataName;
        job.dialogWindow = d;
        job.runState = RunGoing;
        HANDLE worker = CreateThread(nullptr, 0, UpdateWorker, &job, 0, nullptr);
        MSG m;
        while (dialog.done.empty() && GetMessageA(&m, nullptr, 0, 0) > 0)
            DispatchMessageA(&m);
        EXPECT_EQ(WaitForSingleObject(worker, 10000), WAIT_OBJECT_0);
        CloseHandle(worker);
        DestroyWindow(d);
        EXPECT_EQ(dialog.done.size(), 1u);
        return dialog.done.empty() ? 99 : dialog.done[0];
    }

    std::string Log() const { return ReadText(D("Tarvelion.log")); }
    // The destination without the log, the backup folder and anything the run
    // must not leave behind checked on its own.
    Files DestFiles() const {
        Files all = Tree(dest);
        all.erase("Tarvelion.log");
        return all;
    }
};

const Files Installed = {{"a.txt", "version one of a"},
                         {"bin\\", ""},
                         {"bin\\Prog.exe", "program, version one"},
                         {"c.txt", "version one of c"}};

TEST_F(UpdateRun, ACompletedRunWithAndWithoutBackup) {
    for (int backupChoice : {1, 0}) {
        SCOPED_TRACE(backupChoice);
        TearDown();
        SetUp();
        Put(Installed);
        SetFileAttributesA(D("a.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        WritePatchData(SerializePatchData({
            PatchFromTo("\\a.txt", "version one of a", "version two of a"),
            PatchEntry::Attached("\\new\\added.txt", B("added")),
            PatchEntry::Attached("\\c.txt", B("c replaced")),
            PatchFromTo("\\bin\\Prog.exe", "program, version one", "program, version two"),
        }));
        EXPECT_EQ(Run(backupChoice), RunGoing);
        Files expected = {
            {"a.txt", "version two of a"}, {"bin\\", ""}, {"bin\\Prog.exe", "program, version two"},
            {"c.txt", "c replaced"},       {"new\\", ""}, {"new\\added.txt", "added"}};
        if (backupChoice) {
            expected["Tarvelion.bak\\"] = "";
            expected["Tarvelion.bak\\a.txt"] = "version one of a";
            expected["Tarvelion.bak\\c.txt"] = "version one of c";
            expected["Tarvelion.bak\\bin\\"] = "";
            expected["Tarvelion.bak\\bin\\Prog.exe"] = "program, version one";
        }
        EXPECT_EQ(DestFiles(), expected); // no staging folder, no temporary file
        EXPECT_EQ(Log(), "a.txt -> File updated sucessfully!\r\n"
                         "new\\added.txt -> Attached file added successfully!\r\n"
                         "c.txt -> Attached file existed, and overwritten.\r\n"
                         "bin\\Prog.exe -> File updated sucessfully!\r\n");
        EXPECT_EQ(dialog.counts, (std::vector<WPARAM>{4}));
        EXPECT_EQ(dialog.positions, (std::vector<WPARAM>{1, 2, 3, 4}));
        EXPECT_EQ(dialog.texts, (std::vector<std::string>{"\\a.txt", "\\new\\added.txt", "\\c.txt",
                                                          "\\bin\\Prog.exe"}));
    }
}

TEST_F(UpdateRun, ACountOfZeroCompletesWithNothingDone) {
    Put(Installed);
    WritePatchData({0, 0, 0, 0});
    EXPECT_EQ(Run(1), RunGoing);
    EXPECT_EQ(DestFiles(), Installed); // no backup folder, staging made and gone
    EXPECT_EQ(Log(), "");
    EXPECT_EQ(dialog.counts, (std::vector<WPARAM>{0}));
}

TEST_F(UpdateRun, PatchDataThatCannotBeReadStopsBeforeAnythingChanges) {
    struct Case {
        const char* name;
        bool write;
        Bytes data;
    } cases[] = {
        {"empty", true, {}}, {"missing", false, {}}, {"shorter than its count", true, {1, 0}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        Put(Installed);
        if (k.write)
            WritePatchData(k.data);
        EXPECT_EQ(Run(1), RunDataError);
        EXPECT_EQ(DestFiles(), Installed);
        EXPECT_EQ(Log(), ""); // created, empty
        EXPECT_TRUE(dialog.counts.empty());
        EXPECT_EQ(job.runState.load(), RunGoing);
    }
}

// A run that cannot have the memory to read its patch data (a 32-bit
// process whose address space is spent) changes nothing, however large the
// update: it stops before its first entry, the log says why, and so does
// the state the user is told by.
TEST_F(UpdateRun, ARunWithoutTheMemoryToReadThePatchDataChangesNothing) {
    Put(Installed);
    WritePatchData(SerializePatchData({
        PatchFromTo("\\a.txt", "version one of a", "version two of a"),
        PatchEntry::Attached("\\new.txt", B("new")),
        PatchFromTo("\\bin\\Prog.exe", "program, version one", "program, version two"),
    }));
    SetEnvironmentVariableA("TARVELION_TEST_NO_MEMORY", "1");
    const int state = Run(1);
    SetEnvironmentVariableA("TARVELION_TEST_NO_MEMORY", nullptr);
    EXPECT_EQ(state, RunOutOfMemory);
    EXPECT_EQ(DestFiles(), Installed);
    EXPECT_EQ(Log(),
              "Patch.dat -> Not enough memory to read the data file; Operation canceled!\r\n");
    EXPECT_TRUE(dialog.counts.empty());

    // With its memory the same run completes.
    TearDown();
    SetUp();
    Put(Installed);
    WritePatchData(
        SerializePatchData({PatchFromTo("\\a.txt", "version one of a", "version two of a")}));
    EXPECT_EQ(Run(1), RunGoing);
    EXPECT_EQ(ReadText(D("a.txt")), "version two of a");
}

// A difference body's differences are shown in place from views of the
// patch data, and its old bytes come from views of the old file. Where no
// view of their size can be had (a 32-bit process whose address space is
// cut into small ranges) they are read through the files' handles instead,
// and the file comes out the same.
TEST_F(UpdateRun, ADifferenceBodyAppliesWholeWhereNoViewCanBeHad) {
    std::string oldText(20u << 20, '\0');
    uint32_t x = 1;
    for (char& c : oldText) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    std::string newText = oldText;
    Bytes differences(oldText.size(), 0);
    for (size_t i = 0; i < oldText.size(); i += 4099) {
        newText[i] = static_cast<char>(newText[i] + 3);
        differences[i] = 3;
    }
    const std::string tail = "and a tail";
    newText += tail;
    DiffStep step;
    step.seek = 0;
    step.copyLength = static_cast<uint32_t>(oldText.size());
    step.literalLength = static_cast<uint32_t>(tail.size());
    PatchEntry e;
    e.relativePath = "\\big.bin";
    e.oldCrc = CrcOf(oldText);
    e.newCrc = CrcOf(newText);
    e.body = WriteDiffBody({step}, differences, B(tail), false);
    const Bytes data = SerializePatchData({e});

    for (bool starved : {false, true}) {
        SCOPED_TRACE(starved ? "no view of 8 MiB" : "views");
        TearDown();
        SetUp();
        Put({{"big.bin", oldText}});
        WritePatchData(data);
        // Every range of 1 MiB or more taken, then up to eight of the 4 MiB
        // ones given back (or of the 2 MiB ones, where there are too few),
        // never two side by side: room for the run's thread and buffers,
        // none for a view of 8 MiB.
        std::vector<void*> taken;
        bool noLargeRange = true;
        if (starved) {
            std::map<SIZE_T, std::vector<void*>> bySize;
            for (SIZE_T piece = SIZE_T(64) << 20; piece >= (SIZE_T(1) << 20); piece /= 2)
                while (void* p = VirtualAlloc(nullptr, piece, MEM_RESERVE, PAGE_NOACCESS))
                    bySize[piece].push_back(p);
            const SIZE_T given =
                bySize[SIZE_T(4) << 20].size() >= 4 ? SIZE_T(4) << 20 : SIZE_T(2) << 20;
            for (auto& [size, pieces] : bySize)
                for (size_t k = 0; k < pieces.size(); ++k)
                    if (size == given && k % 2 == 0 && k < 16)
                        VirtualFree(pieces[k], 0, MEM_RELEASE);
                    else
                        taken.push_back(pieces[k]);
            void* large = VirtualAlloc(nullptr, 8u << 20, MEM_RESERVE, PAGE_NOACCESS);
            noLargeRange = large == nullptr;
            if (large)
                VirtualFree(large, 0, MEM_RELEASE);
        }
        const int state = noLargeRange ? Run(1) : 99;
        for (void* p : taken)
            VirtualFree(p, 0, MEM_RELEASE);
        ASSERT_TRUE(noLargeRange) << "a range of 8 MiB was left";
        EXPECT_EQ(state, RunGoing);
        EXPECT_EQ(Log(), "big.bin -> File updated sucessfully!\r\n");
        EXPECT_TRUE(ReadText(D("big.bin")) == newText) << "the rebuilt file differs";
    }
}

// Patch data put in the workspace after it was unpacked is not carried out,
// however well formed: the run stops before its first entry and says why.
TEST_F(UpdateRun, PatchDataOtherThanTheUnpackedStopsBeforeAnythingChanges) {
    const Bytes unpacked =
        SerializePatchData({PatchFromTo("\\a.txt", "version one of a", "version two of a")});
    ASSERT_GT(unpacked.size(), 8u);
    Bytes oneByteChanged = unpacked;
    oneByteChanged[unpacked.size() / 2] ^= 1;
    Bytes longer = unpacked;
    longer.push_back(0);
    struct Case {
        const char* name;
        Bytes found;
    } cases[] = {
        {"other patch data",
         SerializePatchData({PatchEntry::Attached("\\planted.txt", B("planted"))})},
        {"one byte changed", oneByteChanged},
        {"a byte longer", longer},
        {"empty", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        Put(Installed);
        WritePatchData(unpacked);
        ASSERT_TRUE(WriteBytes(workspace + "\\Patch.dat", k.found));
        EXPECT_EQ(Run(1), RunDataError);
        EXPECT_EQ(DestFiles(), Installed);
        // An empty file cannot even be mapped: no line, as for any unreadable one.
        EXPECT_EQ(Log(), k.found.empty() ? ""
                                         : "Patch.dat -> Data file was changed after it was "
                                           "unpacked; Operation canceled!\r\n");
        EXPECT_TRUE(dialog.counts.empty());
    }
}

// Each stop rolls back every file replaced before it and leaves later entries
// alone; added files and made folders stay.
TEST_F(UpdateRun, AStopRollsBackAndLeavesTheRestUntouched) {
    struct Case {
        const char* name;
        std::function<Bytes()> data;
        int state;
        std::string log;
        std::vector<WPARAM> positions;
        Files addedThatStay;
    } cases[] = {
        {"data error at entry 2 of 3",
         [] {
             Bytes data = SerializePatchData(
                 {PatchFromTo("\\a.txt", "version one of a", "version two of a")});
             data[0] = 3;
             AppendPatchEntry(data, PatchFromTo("\\c.txt", "version one of c", "c two"));
             data.back() = 9; // the end byte becomes an invalid op
             AppendPatchEntry(data, PatchEntry::Attached("\\third\\t.txt", B("t")));
             return data;
         },
         RunDataError,
         "a.txt -> File updated sucessfully!\r\n"
         "c.txt -> Data file error; Opration canceled!\r\n",
         {1},
         {}},
        {"main file fails in a subfolder, other letter case",
         [] {
             return SerializePatchData({
                 PatchEntry::Attached("\\added.txt", B("added")),
                 PatchFromTo("\\a.txt", "version one of a", "version two of a"),
                 PatchFromTo("\\BIN\\prog.EXE", "not the installed one", "program two"),
                 PatchFromTo("\\c.txt", "version one of c", "c two"),
             });
         },
         RunMainFileFailed,
         "added.txt -> Attached file added successfully!\r\n"
         "a.txt -> File updated sucessfully!\r\n"
         "BIN\\prog.EXE -> Original file CRC error; Skipped.\r\n",
         {1, 2},
         {{"added.txt", "added"}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        Put(Installed);
        WritePatchData(k.data());
        EXPECT_EQ(Run(1), k.state);
        Files expected = Installed;
        expected.insert(k.addedThatStay.begin(), k.addedThatStay.end());
        EXPECT_EQ(DestFiles(), expected);
        EXPECT_EQ(Log(), k.log);
        EXPECT_EQ(dialog.positions, k.positions);
    }
}

TEST_F(UpdateRun, ACancelDuringEntryKStillAppliesAndLogsItThenRollsBack) {
    Put(Installed);
    WritePatchData(SerializePatchData({
        PatchEntry::Attached("\\new\\added.txt", B("added")),
        PatchFromTo("\\a.txt", "version one of a", "version two of a"),
        PatchFromTo("\\c.txt", "version one of c", "c two"),
    }));
    // Cancel is pressed while entry 2 is in progress (its status line is shown).
    dialog.onText = [this](const std::string& text) {
        if (text == "\\a.txt")
            job.runState = RunCancelled;
    };
    EXPECT_EQ(Run(1), RunCancelled);
    Files expected = Installed;
    expected["new\\"] = "";
    expected["new\\added.txt"] = "added";
    EXPECT_EQ(DestFiles(), expected);
    EXPECT_EQ(Log(), "new\\added.txt -> Attached file added successfully!\r\n"
                     "a.txt -> File updated sucessfully!\r\n");
    EXPECT_EQ(dialog.positions, (std::vector<WPARAM>{1}));
    EXPECT_EQ(dialog.texts, (std::vector<std::string>{"\\new\\added.txt", "\\a.txt"}));
}

// Every value of BackupDirectory, as the progress dialog resolves it below
// the destination C:\App.
TEST(BackupFolder, OnlyAContainedRelativePathIsUsed) {
    const std::string longDestination = "C:\\" + std::string(240, 'd');
    struct Case {
        std::string destination, setting;
        int used;
        std::string folder;
    } cases[] = {
        {"C:\\App", "Old", 1, "C:\\App\\Old\\"},
        {"C:\\App\\", "Old\\", 1, "C:\\App\\Old\\"},
        {"C:\\App", "\\Old", 1, "C:\\App\\Old\\"},
        {"C:\\App", "old\\versions\\2", 1, "C:\\App\\old\\versions\\2\\"},
        {"C:\\App", "", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", ".", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "\\", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "C:\\App", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "D:\\Old", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "..", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "..\\Elsewhere", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "Old\\..\\..", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "\\\\", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "\\\\server\\share", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "BAK1F.tmp", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "bak2.TMP\\x", 2, "C:\\App\\Tarvelion.bak\\"},
        {"C:\\App", "BAK12345.tmp", 1, "C:\\App\\BAK12345.tmp\\"},
        {longDestination, std::string(30, 'o'), 2, longDestination + "\\Tarvelion.bak\\"},
        {"C:\\" + std::string(254, 'd'), "Old", 0, ""},
        {"C:\\App", "Old\\\\", 2, "C:\\App\\Tarvelion.bak\\"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.setting);
        char out[MAX_PATH];
        EXPECT_EQ(ResolveBackupFolder(out, k.destination.c_str(), k.setting.c_str()), k.used);
        EXPECT_EQ(std::string(out), k.folder);
    }
}

// A backup folder that named the destination had the backup copy put every
// old version back over the update it had just made; one outside it wrote
// into the user's other folders.
TEST_F(UpdateRun, ABackupFolderSettingNeverUndoesTheUpdateNorLeavesTheDestination) {
    for (std::string setting : {"", ".", "\\", "DEST", "..", "..\\Elsewhere", "\\\\"}) {
        SCOPED_TRACE(setting);
        TearDown();
        SetUp();
        if (setting == "DEST")
            setting = dest;
        char folder[MAX_PATH];
        ResolveBackupFolder(folder, dest.c_str(), setting.c_str());
        backup = folder;
        Put(Installed);
        WritePatchData(SerializePatchData(
            {PatchFromTo("\\a.txt", "version one of a", "version two of a"),
             PatchFromTo("\\bin\\Prog.exe", "program, version one", "program, version two")}));
        EXPECT_EQ(Run(1), RunGoing);
        Files expected = {{"a.txt", "version two of a"},
                          {"bin\\", ""},
                          {"bin\\Prog.exe", "program, version two"},
                          {"c.txt", "version one of c"},
                          {"Tarvelion.bak\\", ""},
                          {"Tarvelion.bak\\a.txt", "version one of a"},
                          {"Tarvelion.bak\\bin\\", ""},
                          {"Tarvelion.bak\\bin\\Prog.exe", "program, version one"}};
        EXPECT_EQ(DestFiles(), expected);
        // Nothing beside the destination but the fixture's own folders.
        Files besides = Tree(root);
        for (auto it = besides.begin(); it != besides.end();)
            it = it->first.rfind("dest\\", 0) == 0 || it->first.rfind("ws\\", 0) == 0
                     ? besides.erase(it)
                     : std::next(it);
        EXPECT_EQ(besides, Files{});
    }
}

TEST_F(UpdateRun, ABackupFolderWhoseParentsDoNotExistIsMadeWhole) {
    backup = dest + "\\old\\versions\\2\\";
    Put(Installed);
    WritePatchData(
        SerializePatchData({PatchFromTo("\\bin\\Prog.exe", "program, version one", "program 2")}));
    EXPECT_EQ(Run(1), RunGoing);
    EXPECT_EQ(ReadText(D("old\\versions\\2\\bin\\Prog.exe")), "program, version one");
    EXPECT_EQ(ReadText(D("bin\\Prog.exe")), "program 2");
    EXPECT_EQ(std::string(job.keptFolder), "");
}

// The file's identity on its volume: a rename keeps it, a copy does not.
uint64_t FileIdentity(const std::string& path) {
    HANDLE f = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
    BY_HANDLE_FILE_INFORMATION info = {};
    GetFileInformationByHandle(f, &info);
    CloseHandle(f);
    return static_cast<uint64_t>(info.nFileIndexHigh) << 32 | info.nFileIndexLow;
}

// A rollback that wrote the old bytes into the new file in place left a torn
// file when killed; the staged previous version is renamed back instead.
TEST_F(UpdateRun, ARollbackPutsThePreviousVersionBackByRename) {
    Put(Installed);
    uint64_t before = FileIdentity(D("a.txt"));
    WritePatchData(SerializePatchData({
        PatchFromTo("\\a.txt", "version one of a", "version two of a"),
        PatchFromTo("\\bin\\Prog.exe", "not the installed one", "program two"),
    }));
    EXPECT_EQ(Run(1), RunMainFileFailed);
    EXPECT_EQ(DestFiles(), Installed);
    EXPECT_EQ(FileIdentity(D("a.txt")), before);
}

// A previous version that cannot be put back, or moved into the backup
// folder, is never deleted: the staging folder keeps it, the log says so
// after the entries, and the job names the folder for the user.
TEST_F(UpdateRun, APreviousVersionThatCannotBeMovedStaysInTheStagingFolder) {
    struct Case {
        const char* name;
        int state;
        std::string blockedPath; // held open without sharing while the run ends
        std::string leftLine;
    } cases[] = {
        {"rollback", RunMainFileFailed, "a.txt",
         "a.txt -> Previous version could not be restored; kept in the staging folder.\r\n"},
        {"backup", RunGoing, "Tarvelion.bak\\a.txt",
         "a.txt -> Previous version could not be copied to the backup folder; kept in the "
         "staging folder.\r\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TearDown();
        SetUp();
        Put(Installed);
        Put({{"Tarvelion.bak\\", ""}, {"Tarvelion.bak\\a.txt", "an older backup"}});
        WritePatchData(SerializePatchData({
            PatchFromTo("\\a.txt", "version one of a", "version two of a"),
            k.state == RunGoing
                ? PatchFromTo("\\c.txt", "version one of c", "c two")
                : PatchFromTo("\\bin\\Prog.exe", "not the installed one", "program two"),
        }));
        HANDLE held = INVALID_HANDLE_VALUE;
        std::string blocked = D(k.blockedPath);
        dialog.onText = [&](const std::string& text) {
            if (text != "\\a.txt" && held == INVALID_HANDLE_VALUE)
                held = CreateFileA(blocked.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
        };
        EXPECT_EQ(Run(1), k.state);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        CloseHandle(held);
        std::string kept = job.keptFolder;
        ASSERT_NE(kept, "");
        EXPECT_EQ(kept.rfind(dest + "\\BAK", 0), 0u) << kept;
        EXPECT_EQ(ReadText(kept + "\\a.txt"), "version one of a");
        std::string log = Log();
        ASSERT_GE(log.size(), k.leftLine.size());
        EXPECT_EQ(log.substr(log.size() - k.leftLine.size()), k.leftLine);

        // The next run takes the kept version over: a rollback puts it back,
        // a completed run moves it into the backup folder.
        dialog = Received{};
        EXPECT_EQ(Run(1), k.state);
        if (k.state == RunGoing) {
            EXPECT_EQ(ReadText(D("Tarvelion.bak\\a.txt")), "version one of a");
            EXPECT_EQ(ReadText(D("a.txt")), "version two of a");
        } else {
            EXPECT_EQ(ReadText(D("a.txt")), "version one of a");
        }
        EXPECT_TRUE(TempFilesInDest().empty());
        EXPECT_EQ(std::string(job.keptFolder), "");
    }
}

// What a killed run leaves: its staging folder with its marker and the only
// copy of each file it replaced, and maybe a temporary file. The next run
// takes it over before its first entry.
class InterruptedRun : public UpdateRun {
  protected:
    StagingFolder killed{};

    // A run that staged and replaced a.txt, then died: its marker is closed
    // by the end of the process, nothing else is tidied.
    void LeaveAKilledRun(const char* backupFolder, bool completed) {
        Put(Installed);
        ASSERT_TRUE(OpenStagingFolder(&killed, dest.c_str(), 0x1234, backupFolder));
        ASSERT_TRUE(
            CopyFileA(D("a.txt").c_str(), (std::string(killed.path) + "\\a.txt").c_str(), TRUE));
        ASSERT_TRUE(WriteBytes(D("a.txt"), B("version two of a")));
        ASSERT_TRUE(WriteBytes(D("PCH2A.tmp"), B("half a rebuilt fi")));
        if (completed)
            CommitStagingFolder(&killed);
        CloseHandle(killed.marker);
    }
    Bytes SamePackage() const {
        return SerializePatchData({
            PatchFromTo("\\a.txt", "version one of a", "version two of a"),
            PatchFromTo("\\bin\\Prog.exe", "program, version one", "program, version two"),
        });
    }
};

TEST_F(InterruptedRun, ARerunCompletesTheUpdateAndBacksUpWhatTheKilledRunReplaced) {
    LeaveAKilledRun("", false);
    WritePatchData(SamePackage());
    EXPECT_EQ(Run(1), RunGoing);
    EXPECT_EQ(DestFiles(), (Files{{"a.txt", "version two of a"},
                                  {"bin\\", ""},
                                  {"bin\\Prog.exe", "program, version two"},
                                  {"c.txt", "version one of c"},
                                  {"Tarvelion.bak\\", ""},
                                  {"Tarvelion.bak\\a.txt", "version one of a"},
                                  {"Tarvelion.bak\\bin\\", ""},
                                  {"Tarvelion.bak\\bin\\Prog.exe", "program, version one"}}));
    EXPECT_EQ(Log(), "a.txt -> Original file was updated; Skipped.\r\n"
                     "bin\\Prog.exe -> File updated sucessfully!\r\n");
}

TEST_F(InterruptedRun, ARerunThatFailsPutsBackWhatTheKilledRunReplacedToo) {
    LeaveAKilledRun("", false);
    WritePatchData(SerializePatchData({
        PatchFromTo("\\a.txt", "version one of a", "version two of a"),
        PatchFromTo("\\c.txt", "version one of c", "c two"),
        PatchFromTo("\\bin\\Prog.exe", "not the installed one", "program two"),
    }));
    EXPECT_EQ(Run(1), RunMainFileFailed);
    EXPECT_EQ(DestFiles(), Installed);
}

// Killed between staging and replace: its staged copy is a second name of
// the installed file itself. Putting it back must not leave that name in
// the staging folder, as if a version could not be restored.
TEST_F(InterruptedRun, AStagedLinkOfAFileNeverReplacedGoesWithoutATrace) {
    Put(Installed);
    ASSERT_TRUE(OpenStagingFolder(&killed, dest.c_str(), 0x1234, ""));
    ASSERT_TRUE(CreateHardLinkA((std::string(killed.path) + "\\a.txt").c_str(), D("a.txt").c_str(),
                                nullptr));
    CloseHandle(killed.marker);
    WritePatchData(SerializePatchData({
        PatchFromTo("\\a.txt", "version one of a", "version two of a"),
        PatchFromTo("\\bin\\Prog.exe", "not the installed one", "program two"),
    }));
    EXPECT_EQ(Run(1), RunMainFileFailed);
    EXPECT_EQ(DestFiles(), Installed);
    EXPECT_EQ(std::string(job.keptFolder), "");
    EXPECT_EQ(Log(), "a.txt -> File updated sucessfully!\r\n"
                     "bin\\Prog.exe -> Original file CRC error; Skipped.\r\n");
}

TEST_F(InterruptedRun, ACompletedRunKilledDuringItsBackupHasItsBackupFinished) {
    std::string itsBackup = dest + "\\its backup\\";
    LeaveAKilledRun(itsBackup.c_str(), true);
    WritePatchData(SamePackage());
    EXPECT_EQ(Run(0), RunGoing);
    EXPECT_EQ(ReadText(D("its backup\\a.txt")), "version one of a");
    EXPECT_EQ(ReadText(D("a.txt")), "version two of a");
    EXPECT_EQ(ReadText(D("bin\\Prog.exe")), "program, version two");
    EXPECT_FALSE(Exists(D("Tarvelion.bak")));
    EXPECT_TRUE(TempFilesInDest().empty());
}

TEST_F(InterruptedRun, ARunThatIsStillGoingIsLeftAlone) {
    Put(Installed);
    StagingFolder going{};
    ASSERT_TRUE(OpenStagingFolder(&going, dest.c_str(), 0x1234, ""));
    ASSERT_TRUE(WriteBytes(std::string(going.path) + "\\a.txt", B("its staged copy")));
    ASSERT_TRUE(WriteBytes(D("PCH2A.tmp"), B("its rebuilt file")));
    WritePatchData(SamePackage());
    EXPECT_EQ(Run(0), RunGoing);
    EXPECT_EQ(ReadText(std::string(going.path) + "\\a.txt"), "its staged copy");
    EXPECT_EQ(ReadText(D("PCH2A.tmp")), "its rebuilt file");
    CloseHandle(going.marker);
}

TEST_F(InterruptedRun, FoldersThatAreNotWholeStagingFoldersOfOurs) {
    Put(Installed);
    Put({{"BAK1.tmp\\", ""},                              // killed before its marker
         {"BAK2.tmp\\", ""},                              // killed while writing it
         {"BAK2.tmp\\Tarvelion.stage", "Tarvelion stag"}, //
         {"BAK3.tmp\\", ""},                              // the user's own
         {"BAK3.tmp\\notes.txt", "mine"},                 //
         {"PCH9.tmp", "not known to be a run's"},
         {"PCHA.tmp", ""},   // a name reserved by a run killed at once
         {"BAK4.tmp", ""}}); // likewise, before the folder took it over
    WritePatchData(SamePackage());
    EXPECT_EQ(Run(0), RunGoing);
    Files left = DestFiles();
    EXPECT_EQ(left.count("BAK1.tmp\\"), 0u);
    EXPECT_EQ(left.count("BAK2.tmp\\"), 0u);
    EXPECT_EQ(left["BAK3.tmp\\notes.txt"], "mine");
    EXPECT_EQ(left["PCH9.tmp"], "not known to be a run's");
    EXPECT_EQ(left.count("PCHA.tmp"), 0u);
    EXPECT_EQ(left.count("BAK4.tmp"), 0u);
}

class UpdateLog : public EngineFolders {
  protected:
    UpdateJob job{};
    HANDLE log = INVALID_HANDLE_VALUE;

    void SetUp() override {
        EngineFolders::SetUp();
        lstrcpyA(MainFileName, "bin\\Prog.exe");
        job.runState = RunGoing;
        CurrentJob = &job;
        log = CreateFileA(D("Tarvelion.log").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(log, INVALID_HANDLE_VALUE);
    }
    void TearDown() override {
        if (log != INVALID_HANDLE_VALUE)
            CloseHandle(log);
        CurrentJob = nullptr;
        EngineFolders::TearDown();
    }
    std::string Written() {
        CloseHandle(log);
        log = INVALID_HANDLE_VALUE;
        return ReadText(D("Tarvelion.log"));
    }
};

TEST_F(UpdateLog, LinesAreWrittenWholeWithTheirTexts) {
    std::string longPath = "\\" + std::string(200, 'd') + "\\" + std::string(50, 'f') + ".dll";
    WriteLogLine("\\bin\\core.dll", FileUpdated, log);
    WriteLogLine("plain.txt", AttachedAdded, log);
    WriteLogLine("\\\\two.txt", AttachedSkipped, log);
    WriteLogLine(longPath.c_str(), UpdatedCrcError, log);
    WriteLogLine("\\x", AccessDenied, log);
    WriteLogLine("\\y", ReplaceFailed, log);
    EXPECT_EQ(Written(), "bin\\core.dll -> File updated sucessfully!\r\n"
                         "plain.txt -> Attached file added successfully!\r\n"
                         "\\two.txt -> Attached file existed, and skipped by user.\r\n" +
                             longPath.substr(1) +
                             " -> Updated file CRC error; Original file restored.\r\n" +
                             "x -> Access of original file is denied; Skipped.\r\n"
                             "y -> Access of original file is denied; Skipped.\r\n");
}

TEST_F(UpdateLog, EveryResultHasItsText) {
    struct Case {
        int result;
        const char* text;
    } cases[] = {
        {AttachedAdded, "Attached file added successfully!"},
        {FileUpdated, "File updated sucessfully!"},
        {AttachedOverwritten, "Attached file existed, and overwritten."},
        {AttachedSkipped, "Attached file existed, and skipped by user."},
        {AttachedCrcError, "Attached file CRC error; Skipped."},
        {OriginalMissing, "Original file not existed; Skipped."},
        {OriginalCrcError, "Original file CRC error; Skipped."},
        {AlreadyUpdated, "Original file was updated; Skipped."},
        {UpdatedCrcError, "Updated file CRC error; Original file restored."},
        {DataError, "Data file error; Opration canceled!"},
        {AccessDenied, "Access of original file is denied; Skipped."},
        {ReplaceFailed, "Access of original file is denied; Skipped."},
    };
    std::string expected;
    for (const Case& k : cases) {
        WriteLogLine("\\f", k.result, log);
        expected += std::string("f -> ") + k.text + "\r\n";
    }
    EXPECT_EQ(Written(), expected);
}

TEST_F(UpdateLog, StoppingRules) {
    struct Case {
        const char* path;
        int result;
        int state;
    } cases[] = {
        {"\\other\\PROG.EXE", OriginalMissing, RunMainFileFailed},
        {"\\prog.exe", AccessDenied, RunMainFileFailed},
        {"\\Prog.exe", ReplaceFailed, RunMainFileFailed},
        {"\\bin\\Prog.exe", UpdatedCrcError, RunMainFileFailed},
        {"\\bin\\Prog.exe", OriginalCrcError, RunMainFileFailed},
        {"\\bin\\Prog.exe", AttachedCrcError, RunMainFileFailed},
        {"\\bin\\Prog.exe", AlreadyUpdated, RunGoing},
        {"\\bin\\Prog.exe", AttachedSkipped, RunGoing},
        {"\\bin\\Prog.exe", AttachedOverwritten, RunGoing},
        {"\\bin\\Prog.exe", FileUpdated, RunGoing},
        {"\\bin\\Prog.exe", AttachedAdded, RunGoing},
        {"\\bin\\Prog.exe.bak", OriginalMissing, RunGoing},
        {"\\Prog\\other.exe", OriginalMissing, RunGoing},
        {"\\any.txt", DataError, RunDataError},
    };
    for (const Case& k : cases) {
        job.runState = RunGoing;
        WriteLogLine(k.path, k.result, log);
        EXPECT_EQ(job.runState.load(), k.state) << k.path << " " << std::hex << k.result;
    }
}

TEST_F(UpdateLog, AFailedWriteStillSetsTheState) {
    CloseHandle(log);
    log = INVALID_HANDLE_VALUE;
    WriteLogLine("\\bin\\prog.exe", OriginalMissing, INVALID_HANDLE_VALUE);
    EXPECT_EQ(job.runState.load(), RunMainFileFailed);
}

} // namespace
