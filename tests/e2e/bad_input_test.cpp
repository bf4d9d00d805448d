// Bad input through the real applier under wine, one row per case: damaged
// packages, hostile patch data, a destination and target files that resist,
// a second applier, a planted DLL and a clicked program, and settings and
// texts longer than every buffer. Each row names the one sound outcome it
// checks: refused with a message and nothing left behind (exit code 0, no
// workspace), or an outcome in the update log with the folder around the
// destination compared whole before and after.
#include "format/window_names.h"
#include "wizard_road_fixture.h"

#include <richedit.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "package_faults.h"
#include "format/crc32.h"
#include "patch_data_bytes.h"
#include "resource.h"

using namespace road;
namespace fs = std::filesystem;

namespace {

const std::string UpdatedLine = "File updated sucessfully!";
const std::string DeniedLine = "Access of original file is denied; Skipped.";
const std::string DataErrorLine = "Data file error; Opration canceled!";
const std::string DataFailedText = "Data integrity (CRC) error in data!\nIf you downloaded "
                                   "this file, try to download it again.";
const std::string WrongFolderText = "You selected a wrong directory!";
const std::string ConfirmQuitText =
    "Update is not complete.  If you quit now, the package will not be installed.\n\nYou may "
    "run this program again at a later time to complete the Update.\n\nAre you sure to quit?";
const char* const LogName = "Tarvelion.log";

// What the installed program holds before every row.
const Files Installed = {{"main.exe", "main 1"}, {"a.txt", "alpha 1"}, {"b.txt", "beta 1"}};

enum Outcome {
    RefusedAtStart, // text 206 before any page; nothing changes
    RefusedByRun,   // Next on the Destination page ends with text 206; only the log changes
    RefusedOnPage,  // Next shows the row's message and the user stays on the page; nothing changes
    Applied,        // the run completes; the log and the files are as the row says
    Closed          // the user closes the wizard; nothing changes
};

struct Titles {
    std::string welcome = WelcomeTitle, licence = LicenceTitle, guide = GuideTitle,
                destination = DestinationTitle, results = ResultsTitle;
};

struct Plan {
    std::string settings;
    std::string licence = "Licence of the bad input test.\r\n";
    std::string languageIni; // empty: none
    std::vector<uint8_t> patchData;
    // Makes the package of the stream-1 files and the patch data; none: as the builder does.
    std::function<PackageBytes(const package_faults::PackageContents&, const PackageBytes&)>
        package;
    std::string folder;             // the destination named by the settings
    std::string message;            // RefusedOnPage: the message shown
    std::optional<std::string> log; // the update log afterwards; none: no log at all
    Files changed;                  // Applied: the destination's files that differ afterwards
    Titles titles;                  // the page captions
    std::string dllOverrides;       // WINEDLLOVERRIDES for the applier; empty: wine's default
    std::function<void()> beforeStart, onWelcome, onDestination, afterEnd;
};

std::vector<uint8_t> Bytes(const std::string& text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

uint32_t Crc(const std::string& text) {
    return CrcOfBytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// An entry that rebuilds newContent from a file that holds oldContent.
PatchEntry Patched(const std::string& path, const std::string& oldContent,
                   const std::string& newContent) {
    PatchEntry entry;
    entry.relativePath = path;
    entry.oldCrc = Crc(oldContent);
    entry.newCrc = Crc(newContent);
    entry.ops.push_back(PatchOp::InsertOf(Bytes(newContent)));
    return entry;
}

PatchEntry Added(const std::string& path, const std::string& content) {
    return PatchEntry::Attached(path, Bytes(content));
}

// The good entry that follows a bad one: it must never be applied.
PatchEntry GoodB() {
    return Patched("\\b.txt", "beta 1", "beta 2");
}

std::string SettingsText(const std::string& folder, const std::string& app = "") {
    return "[App]\r\nAppName=Bad Input\r\nMainFile=main.exe\r\nSilence=1\r\nShowSplash=0\r\n" +
           app + "[Path]\r\nSoftWarePath=" + folder + "\r\n";
}

std::string DataErrorLog(const std::string& path) {
    return path + " -> " + DataErrorLine + "\r\n";
}

const PackageBytes& ApplierBytes() {
    static const PackageBytes bytes = ReadFileBytes(APPLIER_EXE);
    return bytes;
}

// A text of the applier's own string table.
std::string ApplierText(UINT number) {
    char text[1024] = "";
    HMODULE exe = LoadLibraryExA(APPLIER_EXE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (exe) {
        LoadStringA(exe, number, text, sizeof text);
        FreeLibrary(exe);
    }
    return text;
}

std::string MarkerPath() {
    return std::string(LINKS_MARKER_EXE) + ".ran";
}

bool MarkerAppears(int timeoutMs) {
    return wd::WaitUntil([] { return Exists(MarkerPath()); }, timeoutMs);
}

// Where the link row clicks in the licence box: inside the first characters
// of its first line, where the link begins.
const POINT LinkClick = {12, 6};

void ClickAt(HWND box, POINT at) {
    LPARAM where = MAKELPARAM(at.x, at.y);
    PostMessageA(box, WM_MOUSEMOVE, 0, where);
    PostMessageA(box, WM_LBUTTONDOWN, MK_LBUTTON, where);
    PostMessageA(box, WM_LBUTTONUP, 0, where);
}

int linkClicks;
LRESULT CALLBACK LinkHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NOTIFY) {
        const ENLINK* link = reinterpret_cast<const ENLINK*>(lParam);
        if (link->nmhdr.code == EN_LINK && link->msg == WM_LBUTTONUP)
            ++linkClicks;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The same click on a rich edit box of this process, set up as the licence
// page sets up its own: true when it reaches the link, so that the row's
// click cannot miss the applier's link without notice.
bool ClickReachesTheLink(const std::string& text) {
    LoadLibraryA("RICHED32.DLL");
    WNDCLASSA host = {};
    host.lpfnWndProc = LinkHostProc;
    host.hInstance = GetModuleHandleA(nullptr);
    host.lpszClassName = "BadInputLinkHost";
    RegisterClassA(&host);
    HWND parent = CreateWindowExA(0, "BadInputLinkHost", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 120,
                                  nullptr, nullptr, host.hInstance, nullptr);
    HWND box = CreateWindowExA(0, "RICHEDIT", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 400,
                               120, parent, nullptr, host.hInstance, nullptr);
    SendMessageA(box, EM_AUTOURLDETECT, 1, 0);
    SendMessageA(box, EM_SETEVENTMASK, 0, ENM_LINK);
    SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    SetWindowTextA(box, text.c_str());
    linkClicks = 0;
    ClickAt(box, LinkClick);
    wd::WaitUntil([] { return linkClicks > 0; }, ShortWait);
    DestroyWindow(parent);
    return linkClicks > 0;
}

class BadInput : public RoadTest {
  public:
    // What the rows' own steps use.
    using RoadTest::AnswerMessage;
    using RoadTest::destination;
    using RoadTest::packageExe;
    using RoadTest::process;
    using RoadTest::root;
    using RoadTest::temp;
    using RoadTest::WaitForPage;
    wd::Process second; // a second applier
    HANDLE held = INVALID_HANDLE_VALUE;
    std::string packageFolder, awayFolder; // the package swap's

    // The package in a folder of its own, which can then be moved away whole.
    void PackageInItsOwnFolder() {
        packageFolder = Join(root, "package");
        fs::create_directories(packageFolder);
        std::string moved = Join(packageFolder, "Update.exe");
        ASSERT_TRUE(MoveFileA(packageExe.c_str(), moved.c_str()));
        packageExe = moved;
    }
    // What a process with the user's rights tries while the wizard waits:
    // the started package refuses to be renamed, deleted or written; and
    // where the path can be made to name another package all the same, the
    // run must still carry out the started one.
    void SwapPackage(const PackageBytes& other) {
        std::string away = packageExe + ".away";
        EXPECT_FALSE(MoveFileA(packageExe.c_str(), away.c_str()));
        EXPECT_EQ(DWORD(ERROR_SHARING_VIOLATION), GetLastError());
        EXPECT_FALSE(DeleteFileA(packageExe.c_str()));
        HANDLE writer = CreateFileA(packageExe.c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(INVALID_HANDLE_VALUE, writer) << "the started package is open to a writer";
        if (writer != INVALID_HANDLE_VALUE)
            CloseHandle(writer);
        // Wine lets the folder around an open file be renamed: the path then
        // names the other package.
        awayFolder = packageFolder + ".away";
        ASSERT_TRUE(MoveFileA(packageFolder.c_str(), awayFolder.c_str())) << GetLastError();
        fs::create_directories(packageFolder);
        package_faults::WritePackageFile(packageExe, other);
    }
    // Once the applier has ended: the started package back where it was.
    void UndoSwap() {
        if (awayFolder.empty())
            return;
        fs::remove_all(packageFolder);
        EXPECT_TRUE(MoveFileA(awayFolder.c_str(), packageFolder.c_str())) << GetLastError();
    }
    // The workspace's patch data, once unpacked; fails the test when none.
    void ReplacePatchData(const std::vector<uint8_t>& bytes) {
        WIN32_FIND_DATAA found;
        HANDLE search = FindFirstFileA(Join(temp, "ZEL*.tmp").c_str(), &found);
        ASSERT_NE(INVALID_HANDLE_VALUE, search) << "no workspace in " << temp;
        FindClose(search);
        std::string path = Join(Join(temp, found.cFileName), "Patch.dat");
        ASSERT_TRUE(Exists(path)) << "the patch data is not unpacked yet";
        WriteBytes(path, std::string(bytes.begin(), bytes.end()));
    }

  protected:
    static void SetUpTestSuite() { BuildCrcTable(); }
    void TearDown() override {
        if (second.handle && wd::IsRunning(second))
            wd::Kill(second);
        second.Close();
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        RoadTest::TearDown();
    }

    // Everything around the destination but the package itself and the
    // applier's temporary folders, which must be empty at the end anyway.
    Files Around() const {
        Files files = ReadTree(root, true);
        files.erase("Update.exe");
        files.erase("package\\Update.exe"); // the package swap's, put back at the end
        for (auto it = files.begin(); it != files.end();)
            it = it->first.rfind("temp", 0) == 0 ? files.erase(it) : std::next(it);
        return files;
    }
    // The path of a destination file as Around() names it.
    std::string InRoot(const std::string& folder, const std::string& relative) const {
        return fs::relative(folder, root).string() + "\\" + relative;
    }
    // The next end of the road after Next on the Destination page: a
    // message box, or the Results page. Waits for whichever comes first.
    HWND NextStop(const Plan& plan) {
        HWND found = NULL;
        wd::WaitUntil(
            [&] {
                found = wd::FindMessageBox(process.id);
                if (!found)
                    found = wd::FindTopWindow(process.id, "#32770", plan.titles.results.c_str());
                return found != NULL;
            },
            LongWait);
        return found;
    }
    HWND Walk(const Plan& plan) {
        HWND sheet = WaitForPage(plan.titles.welcome.c_str());
        if (!sheet)
            return NULL;
        if (plan.onWelcome) {
            plan.onWelcome();
            if (HasFatalFailure())
                return NULL;
        }
        wd::PressSheetButton(sheet, wd::SheetNext);
        if (!WaitForPage(plan.titles.licence.c_str()))
            return NULL;
        wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, true);
        wd::WaitUntil([&] { return wd::IsSheetButtonEnabled(sheet, wd::SheetNext); }, ShortWait);
        wd::PressSheetButton(sheet, wd::SheetNext);
        if (!WaitForPage(plan.titles.guide.c_str()))
            return NULL;
        wd::PressSheetButton(sheet, wd::SheetNext);
        return WaitForPage(plan.titles.destination.c_str());
    }
    void CloseWithYes(HWND sheet) {
        wd::PressSheetButton(sheet, wd::SheetCancel);
        AnswerMessage(ConfirmQuitText, IDYES);
    }
    void ExpectMessageThenOk(const Plan& plan, const std::string& text) {
        HWND stop = NextStop(plan);
        ASSERT_TRUE(stop) << "neither a message nor the Results page came";
        ASSERT_EQ(std::string("#32770"), wd::ClassName(stop));
        ASSERT_NE(plan.titles.results, wd::Text(stop))
            << "the run went through to the Results page instead of \"" << text << "\"";
        ASSERT_EQ(text, wd::MessageBoxText(stop));
        wd::AnswerMessageBox(stop, IDOK);
        wd::WaitUntil([&] { return !IsWindow(stop); }, ShortWait);
    }

    // From the start to the row's outcome, as a user would go.
    void Drive(Outcome outcome, const Plan& plan) {
        if (outcome == RefusedAtStart) {
            HWND box = ExpectMessage(DataFailedText);
            EXPECT_FALSE(wd::FindTopWindow(process.id, "#32770", plan.titles.welcome.c_str()));
            if (box)
                wd::AnswerMessageBox(box, IDOK);
        } else if (outcome == Closed) {
            HWND sheet = WaitForPage(plan.titles.welcome.c_str());
            ASSERT_TRUE(sheet);
            if (plan.onWelcome) {
                ASSERT_NO_FATAL_FAILURE(plan.onWelcome());
            }
            CloseWithYes(sheet);
        } else {
            HWND sheet = Walk(plan);
            ASSERT_TRUE(sheet);
            if (plan.onDestination) {
                ASSERT_NO_FATAL_FAILURE(plan.onDestination());
            }
            std::string typed = wd::ControlText(sheet, IDE_FOLDER);
            wd::PressSheetButton(sheet, wd::SheetNext);
            if (outcome == RefusedByRun) {
                ASSERT_NO_FATAL_FAILURE(ExpectMessageThenOk(plan, DataFailedText));
            } else if (outcome == RefusedOnPage) {
                ASSERT_NO_FATAL_FAILURE(ExpectMessageThenOk(plan, plan.message));
                EXPECT_EQ(sheet, WaitForPage(plan.titles.destination.c_str()));
                EXPECT_EQ(typed, wd::ControlText(sheet, IDE_FOLDER));
                CloseWithYes(sheet);
            } else {
                HWND stop = NextStop(plan);
                ASSERT_TRUE(stop);
                ASSERT_EQ(plan.titles.results, wd::Text(stop))
                    << "a message instead of the results: " << wd::MessageBoxText(stop);
                EXPECT_EQ(plan.log.value_or(""), wd::ControlText(sheet, IDE_RESULTS_LOG));
                // The update is done: Esc ends the program at once (Finish
                // would wait for the programs it starts).
                PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
            }
        }
    }

    void Run(Outcome outcome, const std::function<void(BadInput&, Plan&)>& make) {
        Plan plan;
        plan.folder = destination;
        plan.settings = SettingsText(destination);
        make(*this, plan);
        WriteTree(plan.folder, Installed);

        package_faults::PackageContents contents;
        contents.files = {{"Update.ini", Bytes(plan.settings)},
                          {"License.txt", Bytes(plan.licence)},
                          {"Guide.txt", Bytes("Guide of the bad input test.\r\n")},
                          {"Readme.txt", Bytes("Read me.\r\n")}};
        if (!plan.languageIni.empty())
            contents.files.push_back({"Language.ini", Bytes(plan.languageIni)});
        contents.patchData = plan.patchData;
        packageExe = Join(root, "Update.exe");
        package_faults::WritePackageFile(
            packageExe, plan.package ? plan.package(contents, ApplierBytes())
                                     : package_faults::GoodPackage(contents, ApplierBytes()));
        if (plan.beforeStart)
            plan.beforeStart();
        const Files before = Around();

        if (!plan.dllOverrides.empty())
            SetEnvironmentVariableA("WINEDLLOVERRIDES", plan.dllOverrides.c_str());
        Start();
        if (!plan.dllOverrides.empty())
            SetEnvironmentVariableA("WINEDLLOVERRIDES", nullptr);

        Drive(outcome, plan);
        if (HasFatalFailure()) {
            // The row took another road: what it left on disk tells how.
            wd::Kill(process);
            wd::WaitForExit(process, EndWait);
        } else {
            ExpectCleanEnd();
        }
        if (plan.afterEnd)
            plan.afterEnd();

        Files expected = before;
        if (plan.log)
            expected[InRoot(plan.folder, LogName)] = *plan.log;
        for (const auto& [relative, content] : plan.changed)
            expected[InRoot(plan.folder, relative)] = content;
        EXPECT_EQ(expected, Around());
    }
};

// The destination's files after b.txt went from "beta 1" to "beta 2" with a backup.
Files BUpdated() {
    return {{"b.txt", "beta 2"}, {"Tarvelion.bak\\", ""}, {"Tarvelion.bak\\b.txt", "beta 1"}};
}

// A patch-path row: the bad entry comes first and a good one after it; the
// run stops at the bad one before anything is made on disk.
void BadPath(Plan& plan, const std::string& path, bool attached = true) {
    plan.patchData = SerializePatchData(
        {attached ? Added(path, "escaped") : Patched(path, "device", "escaped"), GoodB()});
    plan.log = DataErrorLog(path[0] == '\\' ? path.substr(1) : path);
}

// Patch data of the same shape that a process of the user could put in the
// started package's place: it adds a file the started package does not have.
std::vector<uint8_t> PlantedPatchData() {
    return SerializePatchData({Added("\\planted.txt", "planted"), GoodB()});
}

std::string ChangedPatchDataLog() {
    return "Patch.dat -> Data file was changed after it was unpacked; Operation canceled!\r\n";
}

// b.txt carries the attribute when the applier starts.
void UpdateDespite(BadInput& t, Plan& p, DWORD attribute) {
    p.patchData = SerializePatchData({GoodB()});
    p.beforeStart = [&t, attribute] {
        SetFileAttributesA(Join(t.destination, "b.txt").c_str(), attribute);
    };
    p.log = "b.txt -> " + UpdatedLine + "\r\n";
    p.changed = BUpdated();
}

// Patch data whose tail is cut off: a length that runs past the data.
std::vector<uint8_t> CutBy(std::vector<uint8_t> data, size_t bytes) {
    data.resize(data.size() - bytes);
    return data;
}

// A language table whose every text is longer than every buffer (1,500
// characters) and holds the conversion directives of printf.
std::string LongText(int number) {
    return "ID" + std::to_string(number) + " %n %s%s %p%p%p " + std::string(1500, 'x');
}

std::string LongLanguageTable() {
    char section[16];
    wsprintfA(section, "$%04X", static_cast<unsigned>(GetUserDefaultLangID()));
    std::string table = std::string("[") + section + "]\r\n";
    std::vector<int> numbers = {1, 2, 330, 451, 550, 570};
    for (int from : {100, 200, 250, 300, 350, 500, 530}) {
        int to = from == 100   ? 121
                 : from == 200 ? 219
                 : from == 250 ? 260
                 : from == 300 ? 307
                 : from == 350 ? 368
                 : from == 500 ? 503
                               : 533;
        for (int n = from; n <= to; ++n)
            numbers.push_back(n);
    }
    for (int n : numbers)
        table += "ID" + std::to_string(n) + "=" + LongText(n) + "\r\n";
    return table;
}

// Every value of the settings at 259 characters, the most a reader takes.
std::string Value259(const std::string& begin, char fill) {
    return begin + std::string(259 - begin.size(), fill);
}

struct Row {
    const char* name;
    Outcome outcome;
    std::function<void(BadInput&, Plan&)> make;
};

using package_faults::DamagedPackage;
using package_faults::Fault;

// Damage in record n of a package that is otherwise good.
std::function<PackageBytes(const package_faults::PackageContents&, const PackageBytes&)>
Damaged(Fault fault, int record) {
    return [fault, record](const package_faults::PackageContents& contents,
                           const PackageBytes& applier) {
        return DamagedPackage(contents, fault, record, applier);
    };
}

const Row rows[] = {
    // Patch paths that would leave the destination, or name no plain file.
    {"PathWithDotDot", RefusedByRun, [](BadInput&, Plan& p) { BadPath(p, "\\..\\escape.txt"); }},
    {"PathWithDriveLetter", RefusedByRun,
     [](BadInput&, Plan& p) { BadPath(p, "C:\\windows\\escape.txt"); }},
    {"PathWithColon", RefusedByRun, [](BadInput&, Plan& p) { BadPath(p, "\\a.txt:hidden"); }},
    {"PathInNetworkForm", RefusedByRun,
     [](BadInput&, Plan& p) { BadPath(p, "\\\\server\\share\\escape.txt"); }},
    {"PathNamingDeviceCom1", RefusedByRun, [](BadInput&, Plan& p) { BadPath(p, "\\COM1", false); }},
    {"PathNamingDeviceNulInAFolder", RefusedByRun,
     [](BadInput&, Plan& p) { BadPath(p, "\\sub\\NUL.txt"); }},
    {"PathWithTrailingDot", RefusedByRun, [](BadInput&, Plan& p) { BadPath(p, "\\a.txt."); }},
    {"PathWithAWildcard", RefusedByRun, [](BadInput&, Plan& p) { BadPath(p, "\\sub\\a?.txt"); }},
    {"PathWithAControlCharacter", RefusedByRun,
     [](BadInput&, Plan& p) { BadPath(p, "\\a\tb.txt"); }},

    // Lengths and counts that run past what is there.
    {"CopyPastTheOldFilesEnd", RefusedByRun,
     [](BadInput&, Plan& p) {
         PatchEntry entry = Patched("\\a.txt", "alpha 1", "alpha 1 and more");
         entry.ops = {PatchOp::CopyOf(8, 0)}; // "alpha 1" has 7 bytes
         p.patchData = SerializePatchData({entry, GoodB()});
         p.log = DataErrorLog("a.txt");
     }},
    {"CopyWhoseEndWrapsAround", RefusedByRun,
     [](BadInput&, Plan& p) {
         PatchEntry entry = Patched("\\a.txt", "alpha 1", "alpha 1");
         entry.ops = {PatchOp::CopyOf(0x20, 0xFFFFFFF0u)};
         p.patchData = SerializePatchData({entry, GoodB()});
         p.log = DataErrorLog("a.txt");
     }},
    {"CountPastTheData", RefusedByRun,
     [](BadInput&, Plan& p) {
         p.patchData = SerializePatchData({GoodB()});
         p.patchData[0] = 2; // two entries, one there
         p.log = "b.txt -> " + UpdatedLine + "\r\n" + DataErrorLog("");
     }},
    {"InsertLengthPastTheData", RefusedByRun,
     [](BadInput&, Plan& p) {
         p.patchData =
             CutBy(SerializePatchData({Patched("\\b.txt", "beta 1", "beta 2, longer")}), 4);
         p.log = DataErrorLog("b.txt");
     }},
    {"AttachedSizePastTheData", RefusedByRun,
     [](BadInput&, Plan& p) {
         p.patchData = CutBy(SerializePatchData({Added("\\c.txt", "gamma of the package")}), 5);
         p.log = DataErrorLog("c.txt");
     }},
    {"PathPastTheData", RefusedByRun,
     [](BadInput&, Plan& p) {
         // The data ends inside the path: no zero byte ends it.
         p.patchData = CutBy(SerializePatchData({Added("\\c.txt", "")}), 5 + 1 + 3);
         p.log = DataErrorLog("");
     }},

    // The package itself.
    {"EmptyPackage", RefusedAtStart,
     [](BadInput&, Plan& p) { p.package = Damaged(Fault::NoPackage, 1); }},
    {"StreamsWithoutFiles", RefusedOnPage,
     [](BadInput&, Plan& p) {
         // No settings at all: no main file names any folder right.
         p.package = [](const package_faults::PackageContents&, const PackageBytes& applier) {
             return package_faults::PackageOfArchives({}, {}, applier);
         };
         p.message = WrongFolderText;
     }},
    {"OnlyRecord1", RefusedByRun,
     [](BadInput&, Plan& p) {
         p.package = [](const package_faults::PackageContents& contents,
                        const PackageBytes& applier) {
             return package_faults::PackageOfRecords(
                 MakeArchiveRecord(MakeAttachmentArchive(contents.files)), {}, applier);
         };
     }},
    {"BlockSizeByteNot9", RefusedAtStart,
     [](BadInput&, Plan& p) { p.package = Damaged(Fault::BlockSize1, 1); }},
    {"StreamCutInTheMiddle", RefusedAtStart,
     [](BadInput&, Plan& p) { p.package = Damaged(Fault::CutRecord, 1); }},
    {"UTooSmall", RefusedAtStart,
     [](BadInput&, Plan& p) { p.package = Damaged(Fault::SmallerU, 1); }},
    {"UTooSmallForThePatchData", RefusedByRun,
     [](BadInput&, Plan& p) {
         p.patchData = SerializePatchData({GoodB()});
         p.package = Damaged(Fault::SmallerU, 2);
     }},
    {"UTooLarge", Applied,
     [](BadInput&, Plan& p) {
         p.patchData = SerializePatchData({GoodB()});
         p.package = Damaged(Fault::LargerU, 2);
         p.log = "b.txt -> " + UpdatedLine + "\r\n";
         p.changed = BUpdated();
     }},
    {"ArchiveNamesWithAPath", RefusedByRun,
     [](BadInput&, Plan& p) {
         // Nothing lands beside the workspace (the temporary folder must stay
         // empty), and without a plain Patch.dat the run has no data.
         p.package = [](const package_faults::PackageContents& contents,
                        const PackageBytes& applier) {
             PackageBytes one = MakeAttachmentArchive(contents.files);
             AppendArchiveEntry(one, "..\\Escape.txt", Bytes("escaped"));
             AppendArchiveEntry(one, "sub\\Inner.txt", Bytes("inner"));
             PackageBytes two;
             AppendArchiveEntry(two, "..\\Patch.dat", contents.patchData);
             AppendArchiveEntry(two, "sub\\Patch.dat", contents.patchData);
             return package_faults::PackageOfArchives(one, two, applier);
         };
         p.patchData = SerializePatchData({GoodB()});
         p.log = "";
     }},

    // The destination and its files.
    {"DestinationTooDeepForAnEntry", RefusedOnPage,
     [](BadInput& t, Plan& p) {
         // 236 characters: the main file and "\\b.txt" fit below it.
         std::string deep = Join(t.root, "deep");
         while (deep.size() + 21 <= 236)
             deep += "\\" + std::string(20, 'd');
         if (deep.size() < 235)
             deep += "\\" + std::string(235 - deep.size(), 'e');
         p.folder = deep;
         p.settings = SettingsText(deep, "ShowSplash=1\r\n");
         // "\b.txt" fits below the folder, the second entry does not.
         p.patchData =
             SerializePatchData({GoodB(), Added("\\sub\\deeper\\c-with-a-long-name.txt", "c")});
         p.message = ApplierText(213);
         EXPECT_FALSE(p.message.empty()) << "the applier has no text 213";
     }},
    // The attribute goes, the file is updated like any other.
    {"ReadOnlyTarget", Applied,
     [](BadInput& t, Plan& p) { UpdateDespite(t, p, FILE_ATTRIBUTE_READONLY); }},
    {"HiddenTarget", Applied,
     [](BadInput& t, Plan& p) { UpdateDespite(t, p, FILE_ATTRIBUTE_HIDDEN); }},
    {"SystemTarget", Applied,
     [](BadInput& t, Plan& p) { UpdateDespite(t, p, FILE_ATTRIBUTE_SYSTEM); }},
    {"TargetHeldOpenWithoutSharing", Applied,
     [](BadInput& t, Plan& p) {
         p.patchData = SerializePatchData({GoodB()});
         p.onDestination = [&t] {
             t.held = CreateFileA(Join(t.destination, "b.txt").c_str(), GENERIC_READ, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(INVALID_HANDLE_VALUE, t.held);
         };
         p.afterEnd = [&t] {
             CloseHandle(t.held);
             t.held = INVALID_HANDLE_VALUE;
         };
         p.log = "b.txt -> " + DeniedLine + "\r\n";
     }},

    // A process with the user's rights, while the wizard waits: the run
    // carries out the package that was started and unpacked, nothing put in
    // its place.
    {"PackageSwappedWhileWelcomeWaits", Applied,
     [](BadInput& t, Plan& p) {
         p.patchData = SerializePatchData({GoodB()});
         p.beforeStart = [&t] { ASSERT_NO_FATAL_FAILURE(t.PackageInItsOwnFolder()); };
         std::string settings = p.settings;
         p.onWelcome = [&t, settings] {
             package_faults::PackageContents other;
             other.files = {{"Update.ini", Bytes(settings)}};
             other.patchData = PlantedPatchData();
             t.SwapPackage(package_faults::GoodPackage(other, ApplierBytes()));
         };
         p.afterEnd = [&t] { t.UndoSwap(); };
         p.log = "b.txt -> " + UpdatedLine + "\r\n";
         p.changed = BUpdated();
     }},
    // Unpacked at start-up by the splash's work, replaced while Welcome waits.
    {"PatchDataReplacedAfterTheSplash", RefusedByRun,
     [](BadInput& t, Plan& p) {
         p.patchData = SerializePatchData({GoodB()});
         std::string settings = SettingsText(t.destination);
         settings.replace(settings.find("ShowSplash=0"), 12, "ShowSplash=1");
         p.settings = settings;
         p.onWelcome = [&t] { t.ReplacePatchData(PlantedPatchData()); };
         p.log = ChangedPatchDataLog();
     }},
    // Without the splash it is unpacked on the Destination page's first
    // Next, here refused for a folder too deep for its entries; the user
    // then names the right folder.
    {"PatchDataReplacedAfterTheDestinationCheck", RefusedByRun,
     [](BadInput& t, Plan& p) {
         // An entry path of 60 characters: the destination fits, a folder
         // of 200 characters does not.
         p.patchData = SerializePatchData({GoodB(), Added("\\" + std::string(59, 'n'), "n")});
         std::string deep = Join(t.root, "deep");
         while (deep.size() + 21 <= 200)
             deep += "\\" + std::string(20, 'd');
         if (deep.size() < 199)
             deep += "\\" + std::string(199 - deep.size(), 'e');
         ASSERT_LT(t.destination.size() + 13 + 60 + 15, 260u);
         p.beforeStart = [deep] { WriteTree(deep, {{"main.exe", "main 1"}}); };
         p.onDestination = [&t, deep] {
             HWND sheet = wd::FindTopWindow(t.process.id, "#32770", DestinationTitle);
             ASSERT_TRUE(sheet);
             std::string folder = wd::ControlText(sheet, IDE_FOLDER);
             wd::SetControlText(sheet, IDE_FOLDER, deep);
             wd::PressSheetButton(sheet, wd::SheetNext);
             t.AnswerMessage(ApplierText(213), IDOK);
             ASSERT_TRUE(t.WaitForPage(DestinationTitle));
             ASSERT_NO_FATAL_FAILURE(t.ReplacePatchData(PlantedPatchData()));
             wd::SetControlText(sheet, IDE_FOLDER, folder);
         };
         p.log = ChangedPatchDataLog();
     }},

    // Two appliers of one package: the second ends at once, silently, and
    // leaves no workspace; the first goes on.
    {"TwoAppliersAtOnce", Closed,
     [](BadInput& t, Plan& p) {
         p.settings =
             SettingsText(t.destination, "ApplierMutex=BadInputApplier" +
                                             std::to_string(GetCurrentProcessId()) + "\r\n");
         p.onWelcome = [&t] {
             std::string temp2 = Join(t.root, "temp2");
             fs::create_directories(temp2);
             SetEnvironmentVariableA("TMP", temp2.c_str());
             SetEnvironmentVariableA("TEMP", temp2.c_str());
             bool started = wd::Start(t.packageExe, "", &t.second, t.root);
             SetEnvironmentVariableA("TMP", nullptr);
             SetEnvironmentVariableA("TEMP", nullptr);
             ASSERT_TRUE(started);
             DWORD code = 1234;
             EXPECT_TRUE(wd::WaitForExit(t.second, LongWait, &code));
             EXPECT_EQ(0u, code);
             EXPECT_TRUE(fs::is_empty(temp2)) << "the second applier left its workspace";
             EXPECT_TRUE(wd::IsRunning(t.process));
         };
     }},
    // Copies of RICHED32.DLL and imagehlp.dll beside the exe that leave a
    // marker file when loaded: the whole road runs on the system's own.
    {"PlantedDllsBesideTheExe", Applied,
     [](BadInput& t, Plan& p) {
         p.patchData = SerializePatchData({Added("\\sub\\new.txt", "new"), GoodB()});
         p.beforeStart = [&t] {
             for (const char* dll : {"riched32.dll", "imagehlp.dll"})
                 ASSERT_TRUE(CopyFileA(PLANTED_DLL, Join(t.root, dll).c_str(), FALSE));
         };
         p.dllOverrides = "riched32,imagehlp=n,b;mscoree,mshtml=";
         p.log = "sub\\new.txt -> Attached file added successfully!\r\nb.txt -> " + UpdatedLine +
                 "\r\n";
         p.changed = BUpdated();
         p.changed["sub\\"] = "";
         p.changed["sub\\new.txt"] = "new";
     }},
    // A link in the licence that names a local program: a click opens nothing.
    {"ClickedLinkToALocalProgram", Closed,
     [](BadInput& t, Plan& p) {
         std::string url = "file:///" + std::string(LINKS_MARKER_EXE);
         for (char& c : url)
             if (c == '\\')
                 c = '/';
         p.licence = url + "\r\nThe line after the link.\r\n";
         EXPECT_TRUE(ClickReachesTheLink(p.licence)) << "the click does not reach a link";
         DeleteFileA(MarkerPath().c_str());
         p.onWelcome = [&t, url] {
             HWND sheet = wd::FindTopWindow(t.process.id, "#32770", WelcomeTitle);
             wd::PressSheetButton(sheet, wd::SheetNext);
             ASSERT_TRUE(t.WaitForPage(LicenceTitle));
             HWND box = wd::FindControl(sheet, IDE_LICENCE_TEXT);
             ASSERT_TRUE(box);
             ASSERT_EQ(0u, wd::ControlText(sheet, IDE_LICENCE_TEXT).find(url));
             ClickAt(box, LinkClick);
             EXPECT_FALSE(MarkerAppears(2000)) << "the clicked link started the program";
         };
         p.afterEnd = [] { DeleteFileA(MarkerPath().c_str()); };
     }},

    // Texts and settings longer than every buffer.
    {"LanguageTableLongerThanEveryBuffer", Applied,
     [](BadInput& t, Plan& p) {
         p.languageIni = LongLanguageTable();
         p.patchData = SerializePatchData({GoodB()});
         // A caption holds 254 characters, a log text 259.
         auto title = [](int n) { return LongText(n).substr(0, 254); };
         p.titles = {title(301), title(302), title(303), title(304), title(306)};
         p.log = "b.txt -> " + LongText(250).substr(0, 259) + "\r\n";
         p.changed = BUpdated();
         p.onWelcome = nullptr;
         p.onDestination = [&t] {
             // Text 203 formats the window title: only its first "%s" takes the name.
             std::string title = LongText(203).substr(0, 259);
             title.replace(title.find("%s"), 2, "Bad Input");
             HWND background = wd::FindTopWindow(t.process.id, BACKGROUND_WINDOW_CLASS, nullptr);
             EXPECT_EQ(title, wd::Text(background));
         };
     }},
    {"SettingsOf259Characters", RefusedOnPage,
     [](BadInput& t, Plan& p) {
         std::string id = std::to_string(GetCurrentProcessId());
         std::string folder = Value259("C:\\", 'p');
         p.settings =
             "[App]\r\nAppName=" + Value259("", 'N') + "\r\nMainFile=" + Value259("", 'm') +
             "\r\nApplierMutex=" + Value259("BadInputApplier" + id, 'a') +
             "\r\nTargetMutex=" + Value259("BadInputTarget" + id, 't') +
             "\r\nSilence=" + Value259("", '1') + "\r\nShowBGW=" + Value259("", '1') +
             "\r\nShowSplash=" + Value259("", '0') +
             "\r\n[Author]\r\nCopyRight=" + Value259("", 'C') +
             "\r\n[Path]\r\nSoftWarePath=" + folder + "\r\nBackupDirectory=" + Value259("", 'b') +
             "\r\n[ShellExec]\r\nCommand=" + Value259("", 'c') +
             "\r\nParameter=" + Value259("", 'q') + "\r\nShowWindow=" + Value259("", '1') + "\r\n";
         p.patchData = SerializePatchData({GoodB()});
         // No main file of 259 characters fits below any folder.
         p.message = WrongFolderText;
         p.onDestination = [&t, folder] {
             HWND sheet = wd::FindTopWindow(t.process.id, "#32770", DestinationTitle);
             EXPECT_EQ(folder, wd::ControlText(sheet, IDE_FOLDER));
             HWND background = wd::FindTopWindow(t.process.id, BACKGROUND_WINDOW_CLASS, nullptr);
             EXPECT_EQ(Value259("", 'N') + " Update", wd::Text(background));
         };
     }},
};

class BadInputRows : public BadInput, public ::testing::WithParamInterface<Row> {};

TEST_P(BadInputRows, EndsSoundly) {
    Run(GetParam().outcome, GetParam().make);
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputRows, ::testing::ValuesIn(rows),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
