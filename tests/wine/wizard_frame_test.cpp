// The wizard frame and its first three pages, in this process: a UI thread
// makes a background window and the wizard exactly as start-up does, and the
// test drives them through the window driver as a user would.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "app/startup.h"
#include "core/state.h"
#include "resource.h"
#include "text/text.h"
#include "window_driver.h"
#include "windows/presentation.h"
#include "wizard/wizard.h"

namespace {

// Milliseconds each wait of the tests allows before giving up.
constexpr int Timeout = 10000;
// Copied into AppName before each test; the welcome text expected below shows it wherever the page
// text asks for the application name.
constexpr char TestAppName[] = "Orbit Tools";
constexpr char LicenceContent[] = "Licence terms, line one.\r\nSee https://example.org/terms.\r\n";
constexpr char GuideContent[] = "Guide: back up your data first.\r\n";

// Binary mode, so CR LF pairs and other bytes reach the file as they stand.
void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

// The caption each page gives the wizard window.
std::string PageTitle(UINT page) {
    // Maps a page's dialog ID to the built-in caption OnPage waits for; an ID not listed gives a
    // title no page has, so OnPage then runs out its timeout.
    switch (page) {
    case IDD_WELCOME:
        return "Welcome";
    case IDD_LICENCE:
        return "Software Licence Agreement";
    case IDD_GUIDE:
        return "User Guide";
    case IDD_DESTINATION:
        return "Choose Destination Location";
    }
    return "no such page";
}

// The built-in text 201 that CancelQuestion expects the quit question to show.
constexpr char ConfirmQuit[] =
    "Update is not complete.  If you quit now, the package will not be installed.\n\nYou may "
    "run this program again at a later time to complete the Update.\n\nAre you sure to quit?";

// A workspace with the two text files, as the current directory.
class Workspace {
  public:
    // GetTempFileNameA creates a unique empty file, which is deleted so a directory of the same
    // name can take its place; that directory becomes the current directory, its path goes into
    // the global WorkspacePath and LanguageFile points at Language.ini inside it.
    // ChooseLanguageSection runs so tests can write the user's section.
    Workspace() {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        GetTempFileNameA(temp, "wfr", 0, WorkspacePath);
        DeleteFileA(WorkspacePath);
        CreateDirectoryA(WorkspacePath, nullptr);
        SetCurrentDirectoryA(WorkspacePath);
        path_ = WorkspacePath;
        wsprintfA(LanguageFile, "%s\\Language.ini", WorkspacePath);
        ChooseLanguageSection();
    }
    // The current directory moves away first so the folder is not in use when it is removed; only
    // the five listed names are deleted, and RemoveDirectoryA removes only an empty folder.
    ~Workspace() {
        SetCurrentDirectoryA("C:\\");
        for (const char* name :
             {"License.txt", "Guide.txt", "Language.ini", "Zero.txt", "Long.txt"})
            DeleteFileA((path_ + "\\" + name).c_str());
        RemoveDirectoryA(path_.c_str());
    }
    // Full path of name inside this workspace.
    std::string File(const char* name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

// What the windows were at the moment a page's PSN_QUERYCANCEL handling
// returned to the sheet, seen by a hook on the wizard's thread.
std::atomic<int> CancelReturns{0};
// Atomics because the hook writes them on the wizard's thread while the test thread reads them.
std::atomic<bool> SheetAliveOnCancelReturn{false};
std::atomic<bool> BackgroundAliveOnCancelReturn{false};

// A WH_CALLWNDPROCRET hook sees each sent message after the window procedure has returned; for a
// WM_NOTIFY carrying PSN_QUERYCANCEL it records whether SheetWindow and BackgroundWindow still
// exist at that moment and counts the returns. The lParam check keeps the NMHDR read off a
// WM_NOTIFY without data.
LRESULT CALLBACK AfterWindowProcedure(int code, WPARAM wParam, LPARAM lParam) {
    const CWPRETSTRUCT* call = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && call->message == WM_NOTIFY && call->lParam != 0 &&
        reinterpret_cast<const NMHDR*>(call->lParam)->code == static_cast<UINT>(PSN_QUERYCANCEL)) {
        SheetAliveOnCancelReturn = IsWindow(SheetWindow) != FALSE;
        BackgroundAliveOnCancelReturn = IsWindow(BackgroundWindow) != FALSE;
        ++CancelReturns;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The background window and the wizard on a thread of their own, with
// start-up's own message loop, which offers every message to the wizard.
class WizardRun {
  public:
    // Runs Run on a new thread and waits up to Timeout for ready_, which Run sets only once the
    // sheet is created, centred and shown; if that never happens Start still returns, and
    // StartWizard's check on sheet reports it.
    void Start() {
        ready_ = false;
        ended_ = false;
        thread_ = std::thread([this] { Run(); });
        wd::WaitUntil([this] { return ready_.load(); }, Timeout);
    }
    // Ends a run that is still going, and waits for the thread.
    void Stop() {
        // Does nothing for a run never started or already joined.
        if (!thread_.joinable())
            return;
        // A WM_QUIT with QuitCode ends RunMessageLoop for a run still going; 77 tells this end
        // apart from the wizard's own, which CancelAnsweredYes expects to be 0.
        if (!ended_)
            PostThreadMessageA(threadId_, WM_QUIT, QuitCode, 0);
        thread_.join();
    }
    bool Ended() const { return ended_; }
    // sheet and background are written by Run before ready_ is set, so the test thread reads them
    // only after Start's wait.
    HWND sheet = nullptr;
    HWND background = nullptr;
    // Captured between CreateWizard and CenterWindow, so the test sees the sheet as CreateWizard
    // left it.
    bool hiddenWhenCreated = false;
    RECT sheetBeforeCentring = {};
    int quitCode = -1; // what RunMessageLoop returned
    static constexpr int QuitCode = 77;

  private:
    // The hook is set before any window exists so no PSN_QUERYCANCEL is missed, and
    // BackgroundWindow is set before the wizard is created because the hook reads it.
    void Run() {
        threadId_ = GetCurrentThreadId();
        HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROCRET, AfterWindowProcedure, nullptr, threadId_);
        WNDCLASSA backgroundClass = {};
        backgroundClass.lpfnWndProc = BackgroundWindowProc;
        backgroundClass.hInstance = ProgramInstance;
        backgroundClass.lpszClassName = "FrameTestBackground";
        // A later test registers the same name again and that call fails, but the class from the
        // first registration has the same procedure and instance, so CreateWindowExA still finds
        // it.
        RegisterClassA(&backgroundClass);
        // The 1024 x 768 background at 0,0 is the owner the centring test measures against.
        background = CreateWindowExA(0, "FrameTestBackground", "Background", WS_POPUP | WS_VISIBLE,
                                     0, 0, 1024, 768, nullptr, nullptr, ProgramInstance, nullptr);
        BackgroundWindow = background;
        sheet = CreateWizard(background, 0);
        hiddenWhenCreated = sheet && !IsWindowVisible(sheet);
        GetWindowRect(sheet, &sheetBeforeCentring);
        CenterWindow(sheet);
        ShowWindow(sheet, SW_SHOWNORMAL);
        WizardWindow = sheet;
        ready_ = true;
        // Blocks until a WM_QUIT reaches this thread; the value returned is kept for the tests.
        quitCode = RunMessageLoop();
        // Stop() ended the loop: the windows are this thread's to destroy.
        if (IsWindow(background))
            DestroyWindow(background);
        WizardWindow = nullptr;
        if (hook)
            UnhookWindowsHookEx(hook);
        // Set last, so a test that sees Ended() knows the windows are gone and quitCode is
        // written.
        ended_ = true;
    }
    std::thread thread_;
    DWORD threadId_ = 0;
    std::atomic<bool> ready_{false};
    std::atomic<bool> ended_{false};
};

class Wizard : public ::testing::Test {
  protected:
    // ProgramInstance points at the exe, which carries the dialog templates; RICHED32.DLL is
    // loaded once so its rich edit window class is registered before any page is made.
    static void SetUpTestSuite() {
        ProgramInstance = GetModuleHandleA(nullptr);
        LoadLibraryA("RICHED32.DLL");
    }
    // workspace_ is a member, so its constructor has already made the folder and current directory
    // before the two text files are written into it.
    void SetUp() override {
        lstrcpyA(AppName, TestAppName);
        WriteFile(workspace_.File("License.txt"), LicenceContent);
        WriteFile(workspace_.File("Guide.txt"), GuideContent);
    }
    void StartWizard() {
        run_.Start();
        ASSERT_NE(run_.sheet, nullptr);
        sheet_ = run_.sheet;
    }
    // Joins the wizard thread before the members are destroyed, so the workspace folder is removed
    // only after the wizard has stopped.
    void TearDown() override { run_.Stop(); }

    // Waits until the sheet's caption is text number page.
    bool OnPage(UINT page) {
        std::string title = PageTitle(page);
        return wd::WaitUntil([&] { return wd::Text(sheet_) == title; }, Timeout);
    }
    // Finish must stay off on these pages; the wait polls because the buttons change on the wizard
    // thread some time after the test's action.
    bool ButtonsAre(bool back, bool next) {
        return wd::WaitUntil(
            [&] {
                return wd::IsSheetButtonEnabled(sheet_, wd::SheetBack) == back &&
                       wd::IsSheetButtonEnabled(sheet_, wd::SheetNext) == next &&
                       !wd::IsSheetButtonEnabled(sheet_, wd::SheetFinish);
            },
            Timeout);
    }
    // A failed page change reports the caption and the visible control IDs.
    void GoTo(wd::SheetButton button, UINT page) {
        ASSERT_TRUE(wd::PressSheetButton(sheet_, button));
        ASSERT_TRUE(OnPage(page)) << "caption: " << wd::Text(sheet_) << VisibleControls();
    }
    // What the sheet shows, for a failure message.
    std::string VisibleControls() {
        std::string list = "; visible controls:";
        for (const wd::Control& control : wd::Controls(sheet_))
            if (control.visible)
                list += " " + std::to_string(control.id) + (control.enabled ? "" : "(off)");
        return list;
    }
    // Cancel, then the question of the background window.
    HWND CancelQuestion() {
        // Pressing Cancel makes the sheet ask; the box is found by process ID and checked against
        // text 201 with caption text 200; a null box is handed back for the caller to assert on.
        EXPECT_TRUE(wd::PressSheetButton(sheet_, wd::SheetCancel));
        HWND box = wd::WaitForMessageBox(GetCurrentProcessId(), Timeout);
        if (box) {
            EXPECT_EQ(wd::MessageBoxText(box), ConfirmQuit);
            EXPECT_EQ(wd::Text(box), "Tarvelion");
        }
        return box;
    }
    // After No it waits until the process shows no message box and then calls wd::Pump(100) before
    // the test looks at the page.
    void AnswerNo(HWND box) {
        ASSERT_TRUE(wd::AnswerMessageBox(box, IDNO));
        ASSERT_TRUE(
            wd::WaitUntil([] { return !wd::FindMessageBox(GetCurrentProcessId()); }, Timeout));
        wd::Pump(100);
    }

    // Declared before run_, so run_ is destroyed first and the workspace outlives the wizard
    // thread.
    Workspace workspace_;
    WizardRun run_;
    HWND sheet_ = nullptr;
};

// Worked example: a 500 x 380 sheet would land at left (1024 - 500) / 2 = 262 and top (768 - 380)
// / 2 = 194; both differences are positive, as the asserts guarantee, so integer division gives
// the floor.
TEST_F(Wizard, IsCreatedHiddenOwnedByTheBackgroundAndCentredOnIt) {
    StartWizard();
    EXPECT_TRUE(run_.hiddenWhenCreated);
    EXPECT_EQ(SheetWindow, sheet_);
    EXPECT_EQ(GetWindow(sheet_, GW_OWNER), run_.background);
    // On the 1024 x 768 background at 0,0: the floor of half of what is left.
    const RECT before = run_.sheetBeforeCentring;
    const int width = before.right - before.left, height = before.bottom - before.top;
    ASSERT_LT(width, 1024);
    ASSERT_LT(height, 768);
    RECT now = wd::WindowRect(sheet_);
    EXPECT_EQ(now.left, (1024 - width) / 2);
    EXPECT_EQ(now.top, (768 - height) / 2);
    EXPECT_EQ(now.right - now.left, width);
    EXPECT_EQ(now.bottom - now.top, height);
    // The wizard is smaller than the 1024 x 768 background: it sits in its middle.
    EXPECT_NEAR((now.left + now.right) / 2, 512, 1);
    EXPECT_NEAR((now.top + now.bottom) / 2, 384, 1);
}

// Back off and Next on; the expected welcome text names TestAppName twice.
TEST_F(Wizard, WelcomeOffersNextOnlyAndNamesTheApplicationTwice) {
    StartWizard();
    ASSERT_TRUE(OnPage(IDD_WELCOME));
    EXPECT_TRUE(ButtonsAre(false, true));
    EXPECT_EQ(wd::ControlText(sheet_, IDT_WELCOME_TEXT),
              "Welcome to the Orbit Tools Update program.  This program will install Orbit "
              "Tools Update on your computer.");
    // The other texts of the page are shown as they stand.
    EXPECT_EQ(wd::ControlText(sheet_, IDT_WELCOME_ADVICE).substr(0, 31),
              "It is strongly recommended that");
}

// Next is enabled only while the accept box is ticked; the tick survives going on to the guide and
// back, and Next from Welcome afterwards reaches the destination page.
TEST_F(Wizard, LicenceNeedsTheTickAndKeepsItAfterBack) {
    StartWizard();
    GoTo(wd::SheetNext, IDD_LICENCE);
    EXPECT_TRUE(ButtonsAre(true, false));
    EXPECT_EQ(wd::ControlText(sheet_, IDE_LICENCE_TEXT), LicenceContent);

    ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, true));
    EXPECT_TRUE(ButtonsAre(true, true));
    ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, false));
    EXPECT_TRUE(ButtonsAre(true, false));
    ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, true));
    EXPECT_TRUE(ButtonsAre(true, true));

    GoTo(wd::SheetNext, IDD_GUIDE);
    EXPECT_TRUE(ButtonsAre(true, true));
    EXPECT_EQ(wd::ControlText(sheet_, IDE_GUIDE_TEXT), GuideContent);

    GoTo(wd::SheetBack, IDD_LICENCE);
    EXPECT_TRUE(wd::IsControlChecked(sheet_, IDX_LICENCE_ACCEPT));
    EXPECT_TRUE(ButtonsAre(true, true));
    GoTo(wd::SheetBack, IDD_WELCOME);
    EXPECT_TRUE(ButtonsAre(false, true));
    GoTo(wd::SheetNext, IDD_LICENCE);
    GoTo(wd::SheetNext, IDD_GUIDE);
    GoTo(wd::SheetNext, IDD_DESTINATION);
}

// An empty License.txt and a missing Guide.txt both leave empty boxes; Next on the licence page
// still waits for the tick.
TEST_F(Wizard, EmptyAndMissingTextFilesGiveEmptyBoxesAndThePagesStill) {
    WriteFile(workspace_.File("License.txt"), "");
    DeleteFileA(workspace_.File("Guide.txt").c_str());
    StartWizard();
    GoTo(wd::SheetNext, IDD_LICENCE);
    EXPECT_EQ(wd::ControlText(sheet_, IDE_LICENCE_TEXT), "");
    EXPECT_TRUE(ButtonsAre(true, false));
    ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, true));
    GoTo(wd::SheetNext, IDD_GUIDE);
    EXPECT_EQ(wd::ControlText(sheet_, IDE_GUIDE_TEXT), "");
}

// The bytes go to the control as they are: a Rich Text Format file is shown
// formatted, without its markup.
TEST_F(Wizard, RichTextLicenceIsShownFormatted) {
    // A short RTF document: the control must show no markup and begin with its plain text.
    WriteFile(workspace_.File("License.txt"), "{\\rtf1\\ansi {\\b Bold} terms.\\par}");
    StartWizard();
    GoTo(wd::SheetNext, IDD_LICENCE);
    std::string shown = wd::ControlText(sheet_, IDE_LICENCE_TEXT);
    EXPECT_EQ(shown.find("rtf"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(0, 11), "Bold terms.") << shown;
}

// The table has CR LF line ends; ID303 replaces the guide caption and ID355 a welcome text with
// two placeholders, both filled with TestAppName. The translated caption is checked again after
// Back and Next, so it holds on each visit.
TEST_F(Wizard, CaptionsAndFilledTextsComeFromTheLanguageTable) {
    std::string table = std::string("[") + LanguageSection +
                        "]\r\nID303=Benutzerhandbuch\r\nID355=Willkommen bei %p (%p)\r\n";
    WriteFile(workspace_.File("Language.ini"), table);
    StartWizard();
    ASSERT_TRUE(OnPage(IDD_WELCOME));
    EXPECT_EQ(wd::ControlText(sheet_, IDT_WELCOME_TEXT),
              "Willkommen bei Orbit Tools (Orbit Tools)");
    GoTo(wd::SheetNext, IDD_LICENCE);
    ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, true));
    ASSERT_TRUE(wd::PressSheetButton(sheet_, wd::SheetNext));
    // Waited on directly, since PageTitle knows only the built-in captions.
    EXPECT_TRUE(wd::WaitUntil([&] { return wd::Text(sheet_) == "Benutzerhandbuch"; }, Timeout));
    GoTo(wd::SheetBack, IDD_LICENCE);
    ASSERT_TRUE(wd::PressSheetButton(sheet_, wd::SheetNext));
    EXPECT_TRUE(wd::WaitUntil([&] { return wd::Text(sheet_) == "Benutzerhandbuch"; }, Timeout));
}

// On each of the first three pages No keeps the sheet visible on the same page and the run going,
// and on the licence page the tick and both buttons stay as they were.
TEST_F(Wizard, CancelAnsweredNoKeepsEachPageAsItWas) {
    StartWizard();
    for (UINT page : {IDD_WELCOME, IDD_LICENCE, IDD_GUIDE}) {
        SCOPED_TRACE(page);
        if (page != IDD_WELCOME)
            GoTo(wd::SheetNext, page);
        if (page == IDD_LICENCE) {
            ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, true));
        }
        HWND box = CancelQuestion();
        ASSERT_NE(box, nullptr);
        AnswerNo(box);
        EXPECT_TRUE(IsWindow(sheet_) && IsWindowVisible(sheet_));
        EXPECT_TRUE(OnPage(page));
        EXPECT_FALSE(run_.Ended());
        if (page == IDD_LICENCE) {
            EXPECT_TRUE(wd::IsControlChecked(sheet_, IDX_LICENCE_ACCEPT));
            EXPECT_TRUE(ButtonsAre(true, true));
        }
    }
}

// Parameterised by the page ID on which Cancel is answered Yes.
class CancelAnsweredYes : public Wizard, public ::testing::WithParamInterface<UINT> {};

// The question is answered while the sheet is inside its own cancel
// notification: the sheet must outlive that notification, and the windows
// go, and the loop ends, once the posted end has come through the loop.
TEST_P(CancelAnsweredYes, EndsTheWindowsOnlyAfterTheSheetsCancelHandling) {
    UINT page = GetParam();
    StartWizard();
    // The walk stops once next is past the parameter, which relies on the IDs rising in page
    // order; for IDD_WELCOME the first comparison already stops it.
    for (UINT next : {IDD_LICENCE, IDD_GUIDE, IDD_DESTINATION}) {
        if (next > page)
            break;
        GoTo(wd::SheetNext, next);
        if (next == IDD_LICENCE) {
            ASSERT_TRUE(wd::SetCheck(sheet_, IDX_LICENCE_ACCEPT, true));
        }
    }
    ASSERT_TRUE(OnPage(page));
    // Reset just before Cancel so only this cancel's notification is counted; exactly one return
    // is expected.
    CancelReturns = 0;
    HWND box = CancelQuestion();
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(wd::AnswerMessageBox(box, IDYES));
    // Waiting for Ended() guarantees that the windows are destroyed and quitCode is written before
    // the checks below.
    EXPECT_TRUE(wd::WaitUntil([&] { return run_.Ended(); }, Timeout));
    EXPECT_EQ(CancelReturns.load(), 1);
    EXPECT_TRUE(SheetAliveOnCancelReturn) << "the sheet was destroyed inside its cancel handling";
    EXPECT_TRUE(BackgroundAliveOnCancelReturn);
    EXPECT_FALSE(IsWindow(sheet_));
    EXPECT_FALSE(IsWindow(run_.background));
    // The loop ended by the background window's own WM_QUIT, not by the test's.
    EXPECT_EQ(run_.quitCode, 0);
}

// The test names carry the numeric dialog IDs from resource.h.
std::string PageName(const ::testing::TestParamInfo<UINT>& info) {
    return "Page" + std::to_string(info.param);
}
INSTANTIATE_TEST_SUITE_P(Pages, CancelAnsweredYes,
                         ::testing::Values(IDD_WELCOME, IDD_LICENCE, IDD_GUIDE, IDD_DESTINATION),
                         PageName);

// The panel shows a bitmap smaller than itself in its top-left corner only.
TEST_F(Wizard, SidePanelShowsTheBitmapAtItsOwnSize) {
    // A 40 x 50 bitmap filled green, with its memory DC and brush freed; it goes into the global
    // SidePanelBitmap before the wizard starts so the panel draws it.
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 50);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    RECT all = {0, 0, 40, 50};
    HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(memory, &all, green);
    SelectObject(memory, previous);
    DeleteDC(memory);
    DeleteObject(green);
    ReleaseDC(nullptr, screen);
    SidePanelBitmap = bitmap;

    StartWizard();
    ASSERT_TRUE(OnPage(IDD_WELCOME));
    HWND panel = wd::FindControl(sheet_, IDC_SIDE_PANEL);
    ASSERT_NE(panel, nullptr);
    // Repaints the panel's parent and all its children so the panel draws with the bitmap now set.
    RedrawWindow(GetParent(panel), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    // The panel's own pixels, read once the repaint has reached them: what
    // the screen shows at that place depends on the display's other windows.
    RECT rect = wd::WindowRect(panel);
    COLORREF inside = 0, outside = 0;
    // Up to 30 rounds of wd::Pump(100) and pixel reads, stopping once green is seen: (20,25) lies
    // inside the 40 x 50 bitmap and (20,100) below it, where the panel must show something else.
    for (int tries = 0; tries < 30; ++tries) {
        wd::Pump(100);
        HDC dc = GetDC(panel);
        inside = GetPixel(dc, 20, 25);
        outside = GetPixel(dc, 20, 100);
        ReleaseDC(panel, dc);
        if (inside == RGB(0, 200, 0))
            break;
    }
    // The global is cleared and the bitmap deleted before the checks, so the next test starts
    // without a side-panel bitmap.
    SidePanelBitmap = nullptr;
    DeleteObject(bitmap);
    EXPECT_EQ(inside, RGB(0, 200, 0));
    EXPECT_NE(outside, RGB(0, 200, 0));
    // The panel is wider than the bitmap, so the bitmap is drawn at its own size and not spread
    // over the panel.
    EXPECT_GT(rect.right - rect.left, 40);
}

// CenterWindow's arithmetic: floor of half the difference, then the
// desktop's right and bottom edges, then 0 at the left and top.
TEST(CenteredRect, PlacesLikeTheFrameMustCase) {
    // Worked examples: a 101-wide window on a 200-wide parent at 10 gets 10 + floor(99 / 2) = 59;
    // a 301 x 201 window on a 100 x 100 parent at 100,100 gets left 100 + floor(-201 / 2) = -1,
    // clamped to 0, and top 100 + floor(-101 / 2) = 49, where rounding toward zero would give 50.
    // A window past the desktop's right edge at 1200 is moved left to 624; with the desktop
    // starting at -1024 the clamp is still against 0.
    struct Case {
        const char* what;
        RECT window, parent, desktop, expected;
    } cases[] = {
        {"centred", {0, 0, 100, 50}, {0, 0, 1024, 768}, {0, 0, 1024, 768}, {462, 359, 562, 409}},
        {"odd difference floors",
         {0, 0, 101, 51},
         {10, 20, 210, 120},
         {0, 0, 1024, 768},
         {59, 44, 160, 95}},
        {"larger than the parent: negative half floors",
         {0, 0, 301, 201},
         {100, 100, 200, 200},
         {0, 0, 1024, 768},
         {0, 49, 301, 250}},
        {"negative half inside the desktop",
         {0, 0, 301, 201},
         {500, 400, 600, 500},
         {0, 0, 1024, 768},
         {399, 349, 700, 550}},
        {"pushed in from the right and bottom",
         {0, 0, 400, 300},
         {800, 600, 1200, 900},
         {0, 0, 1024, 768},
         {624, 468, 1024, 768}},
        {"larger than the desktop: left and top at 0",
         {0, 0, 1200, 900},
         {0, 0, 1024, 768},
         {0, 0, 1024, 768},
         {0, 0, 1200, 900}},
        {"parent off the left: clamped to 0 only",
         {0, 0, 100, 100},
         {-500, -400, -300, -200},
         {0, 0, 1024, 768},
         {0, 0, 100, 100}},
        {"desktop not at 0: clamp is against 0",
         {0, 0, 100, 100},
         {-300, 10, -100, 210},
         {-1024, 0, 1024, 768},
         {0, 60, 100, 160}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RECT placed = CenteredRect(c.window, c.parent, c.desktop);
        EXPECT_EQ(placed.left, c.expected.left);
        EXPECT_EQ(placed.top, c.expected.top);
        EXPECT_EQ(placed.right, c.expected.right);
        EXPECT_EQ(placed.bottom, c.expected.bottom);
    }
}

// The 101 x 60 window on the 400 x 300 owner at 100,50 lands at 100 + 149 = 249 and 50 + 120 =
// 170, keeping its size.
TEST(CenterWindow, MovesAnOwnedWindowOntoItsOwnerKeepingItsSize) {
    HWND owner = CreateWindowExA(0, "Static", "", WS_POPUP, 100, 50, 400, 300, nullptr, nullptr,
                                 nullptr, nullptr);
    HWND owned =
        CreateWindowExA(0, "Static", "", WS_POPUP, 0, 0, 101, 60, owner, nullptr, nullptr, nullptr);
    CenterWindow(owned);
    RECT rect = wd::WindowRect(owned);
    DestroyWindow(owned);
    DestroyWindow(owner);
    EXPECT_EQ(rect.left, 100 + (400 - 101) / 2);
    EXPECT_EQ(rect.top, 50 + (300 - 60) / 2);
    EXPECT_EQ(rect.right - rect.left, 101);
    EXPECT_EQ(rect.bottom - rect.top, 60);
}

// A hidden multi-line Edit; EM_SETLIMITTEXT with 0 raises its text limit to the largest so the
// long texts below fit whole.
class FrameTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_MULTILINE, 0, 0, 10, 10, nullptr,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(control_, nullptr);
        SendMessageA(control_, EM_SETLIMITTEXT, 0, 0);
    }
    void TearDown() override { DestroyWindow(control_); }
    std::string Text() const { return wd::Text(control_); }
    HWND control_ = nullptr;
};

// Worked example: name "100%p" in "[%p]" gives "[100%p]", so the inserted name is not searched
// again; "%%p" yields "%" followed by the name, so a doubled percent is no escape. The long case
// puts the 259-character name in twice, giving 998 characters.
TEST_F(FrameTexts, FillAppNameReplacesEveryPlaceholderOnce) {
    std::string longName(259, 'N');
    std::string longText = std::string(240, 'a') + "%p" + std::string(240, 'b') + "%p";
    struct Case {
        const char* name;
        std::string text, expected;
    } cases[] = {
        {"Orbit", "No placeholder here.", "No placeholder here."},
        {"Orbit", "%p and %p", "Orbit and Orbit"},
        {"100%p", "[%p]", "[100%p]"}, // the inserted name is not searched again
        {"Orbit", "50% pure, %%p, p%", "50% pure, %Orbit, p%"},
        {"", "Hello %p!", "Hello !"},
        {longName.c_str(), longText,
         std::string(240, 'a') + longName + std::string(240, 'b') + longName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        lstrcpyA(AppName, c.name);
        SetWindowTextA(control_, c.text.c_str());
        FillAppName(control_);
        EXPECT_EQ(Text(), c.expected);
    }
}

// The third argument is a folder joined to the file name with or without a trailing backslash; an
// empty folder or nullptr reads relative to the current directory the Workspace set. Missing and
// empty files both replace "text before" with nothing; the byte 0xE4 arrives unconverted.
TEST_F(FrameTexts, LoadFileIntoControlShowsTheBytesOrNothing) {
    // A local Workspace, since this fixture has none, gives its own folder and current directory.
    Workspace workspace;
    std::string content = "first line\r\nsecond line\nno conversion: \xE4\r\n";
    WriteFile(workspace.File("License.txt"), content);
    WriteFile(workspace.File("Guide.txt"), "");
    // The text ends at the first zero byte; a long file reaches the control whole.
    WriteFile(workspace.File("Zero.txt"), std::string("before\0after", 12));
    std::string longContent;
    for (int line = 0; line < 5000; ++line)
        longContent += "line " + std::to_string(line) + " of a long licence\r\n";
    WriteFile(workspace.File("Long.txt"), longContent);
    std::string folder = WorkspacePath;
    struct Case {
        const char* file;
        std::string folder, expected;
    } cases[] = {
        {"License.txt", "", content},            // relative to the workspace
        {"License.txt", folder, content},        // folder without a backslash
        {"License.txt", folder + "\\", content}, // and with one
        {"Guide.txt", "", ""},
        {"Missing.txt", "", ""},
        {"Missing.txt", folder, ""},
        {"Zero.txt", "", "before"},
        {"Long.txt", folder, longContent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " in '" + c.folder + "'");
        SetWindowTextA(control_, "text before");
        LoadFileIntoControl(control_, c.file, c.folder.c_str());
        EXPECT_EQ(Text(), c.expected);
    }
    SetWindowTextA(control_, "text before");
    LoadFileIntoControl(control_, "License.txt", nullptr);
    EXPECT_EQ(Text(), content);
}

// The 10 x 5 black picture drawn at 7,3 covers x 7 to 16 and y 3 to 7: (16,7) is its last pixel,
// while (17,7), (16,8) and (6,3) just outside stay white.
TEST(DrawBitmap, CopiesTheWholeBitmapUnscaledAtThePoint) {
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP canvas = CreateCompatibleBitmap(screen, 50, 50);
    HGDIOBJ oldCanvas = SelectObject(target, canvas);
    RECT all = {0, 0, 50, 50};
    FillRect(target, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));

    HBITMAP picture = CreateCompatibleBitmap(screen, 10, 5);
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ oldPicture = SelectObject(source, picture);
    RECT pictureRect = {0, 0, 10, 5};
    FillRect(source, &pictureRect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SelectObject(source, oldPicture);
    DeleteDC(source);

    DrawBitmap(target, 7, 3, picture);
    DrawBitmap(target, 0, 0, nullptr); // no bitmap: nothing drawn, no crash
    EXPECT_EQ(GetPixel(target, 7, 3), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(target, 16, 7), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(target, 17, 7), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 16, 8), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 6, 3), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(target, 0, 0), RGB(255, 255, 255));

    // The bitmap stays usable by its owner.
    HDC again = CreateCompatibleDC(screen);
    // A bitmap can be selected into only one DC at a time, so a non-null result shows DrawBitmap
    // no longer holds it in its own DC.
    EXPECT_NE(SelectObject(again, picture), nullptr);
    DeleteDC(again);
    SelectObject(target, oldCanvas);
    DeleteObject(canvas);
    DeleteObject(picture);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}

} // namespace
