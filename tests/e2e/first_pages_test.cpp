// The real applier on a real package, from start-up to its first three
// pages: the splash, Welcome, Licence and Guide, and Cancel on each of them.
#include "format/window_names.h"
#include "wizard_road_fixture.h"

#include "resource.h"

using namespace road;

namespace {

// The exact body of the close question; Cancel waits for a box with this text, so any change in
// wording makes every Cancel in these tests return false.
const std::string ConfirmQuitText =
    "Update is not complete.  If you quit now, the package will not be installed.\n\nYou may "
    "run this program again at a later time to complete the Update.\n\nAre you sure to quit?";

// Each test builds a package whose old and new versions differ only in main.exe, lays the old
// version in destination, starts the applier and drives the wizard through its sheet buttons.
class FirstPages : public RoadTest {
  protected:
    // showSplash goes into the package settings as text: "0" by default so tests reach Welcome
    // directly, "1" for the splash test.
    void Launch(const char* showSplash = "0") {
        PackagePlan plan;
        plan.oldVersion = {{"main.exe", "old main"}};
        plan.newVersion = {{"main.exe", "new main"}};
        plan.settings.softwarePath = destination;
        plan.settings.showSplash = showSplash;
        MakePackage(plan);
        // The old version must already be in destination, the software path the package is given.
        WriteTree(destination, plan.oldVersion);
        Start();
    }
    // Polls for up to ShortWait until both Back and Next match; a page can change its buttons a
    // little after a check or a page change, so one immediate read could see stale state.
    bool ButtonsAre(HWND sheet, bool back, bool next) {
        return wd::WaitUntil(
            [&] {
                return wd::IsSheetButtonEnabled(sheet, wd::SheetBack) == back &&
                       wd::IsSheetButtonEnabled(sheet, wd::SheetNext) == next;
            },
            ShortWait);
    }
    // Cancel and the close question; true when it came and was answered.
    bool Cancel(HWND sheet, int answer) {
        wd::PressSheetButton(sheet, wd::SheetCancel);
        // A null box means the question never came, and returning false lets the caller's ASSERT
        // stop the test.
        HWND box = ExpectMessage(ConfirmQuitText);
        if (!box)
            return false;
        EXPECT_EQ("Tarvelion", wd::Text(box));
        wd::AnswerMessageBox(box, answer);
        // Waiting for the box to go keeps the next press from reaching the sheet while the
        // question is still modal.
        return wd::WaitUntil([&] { return !IsWindow(box); }, ShortWait);
    }
};

TEST_F(FirstPages, WelcomeLicenceAndGuideShowThePackageAndGuardNext) {
    Launch();
    HWND sheet = WaitForPage(WelcomeTitle);
    ASSERT_TRUE(sheet);
    EXPECT_EQ("Welcome to the Road Demo Update program.  This program will install Road Demo "
              "Update on your computer.",
              wd::ControlText(sheet, IDT_WELCOME_TEXT));
    EXPECT_TRUE(ButtonsAre(sheet, false, true));

    // Welcome allows only Next; the licence page allows Next only while its accept box is checked.
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(LicenceTitle));
    EXPECT_EQ("Road licence: use it well.\r\n", wd::ControlText(sheet, IDE_LICENCE_TEXT));
    EXPECT_TRUE(ButtonsAre(sheet, true, false));
    // Checking, unchecking and checking again shows that Next follows the box both ways; the last
    // check leaves Next on for the move to Guide.
    wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, true);
    EXPECT_TRUE(ButtonsAre(sheet, true, true));
    wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, false);
    EXPECT_TRUE(ButtonsAre(sheet, true, false));
    wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, true);

    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(GuideTitle));
    EXPECT_EQ("Road guide: press Next.\r\n", wd::ControlText(sheet, IDE_GUIDE_TEXT));
    EXPECT_TRUE(ButtonsAre(sheet, true, true));

    wd::PressSheetButton(sheet, wd::SheetBack);
    ASSERT_TRUE(WaitForPage(LicenceTitle));
    // Coming back from Guide keeps the acceptance, so Next is on again without a new check.
    EXPECT_TRUE(wd::IsControlChecked(sheet, IDX_LICENCE_ACCEPT));
    EXPECT_TRUE(ButtonsAre(sheet, true, true));
    wd::PressSheetButton(sheet, wd::SheetBack);
    ASSERT_TRUE(WaitForPage(WelcomeTitle));

    ASSERT_TRUE(Cancel(sheet, IDYES));
    ExpectCleanEnd();
}

// No keeps the page and its entries, on every page up to the one where the
// user then says Yes; Yes ends the program cleanly.
class CancelOnPage : public FirstPages, public ::testing::WithParamInterface<int> {};

// yesOn indexes titles: the loop says No on every page from Welcome up to and including yesOn,
// then Yes is given on that same page; with 2, No on Welcome, Licence and Guide, then Yes on
// Guide.
TEST_P(CancelOnPage, NoKeepsThePageAndYesEndsCleanly) {
    const char* const titles[] = {WelcomeTitle, LicenceTitle, GuideTitle};
    const int yesOn = GetParam();
    Launch();
    HWND sheet = WaitForPage(WelcomeTitle);
    ASSERT_TRUE(sheet);
    for (int page = 0; page <= yesOn; ++page) {
        if (page > 0) {
            wd::PressSheetButton(sheet, wd::SheetNext);
            ASSERT_TRUE(WaitForPage(titles[page]));
        }
        // Without acceptance Next stays off on the licence page, and the move to Guide on the next
        // pass would fail.
        if (page == 1) {
            wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, true);
            ASSERT_TRUE(ButtonsAre(sheet, true, true));
        }
        ASSERT_TRUE(Cancel(sheet, IDNO));
        // Same sheet handle and same title: No neither rebuilt the wizard nor moved it to another
        // page.
        EXPECT_EQ(sheet, WaitForPage(titles[page]));
        EXPECT_TRUE(wd::IsRunning(process));
        if (page == 1) {
            EXPECT_TRUE(wd::IsControlChecked(sheet, IDX_LICENCE_ACCEPT));
        }
    }
    ASSERT_TRUE(Cancel(sheet, IDYES));
    ExpectCleanEnd();
}

// 0, 1 and 2 put the final Yes on Welcome, Licence and Guide.
INSTANTIATE_TEST_SUITE_P(FirstPages, CancelOnPage, ::testing::Values(0, 1, 2));

// With the splash on, its window shows the 200 x 120 Splash.bmp in the
// middle of the screen, topmost and without a taskbar button, before the
// wizard comes.
TEST_F(FirstPages, SplashComesFirstInTheMiddleOfTheScreen) {
    Launch("1");
    HWND splash = wd::WaitForTopWindow(process.id, SPLASH_WINDOW_CLASS, nullptr, LongWait);
    ASSERT_TRUE(splash);
    RECT rect = wd::WindowRect(splash);
    // A 200 x 120 window is centred at 412, 324 only on a 1024 x 768 screen: (1024 - 200) / 2 =
    // 412 and (768 - 120) / 2 = 324.
    EXPECT_EQ(412, rect.left);
    EXPECT_EQ(324, rect.top);
    EXPECT_EQ(200, rect.right - rect.left);
    EXPECT_EQ(120, rect.bottom - rect.top);
    LONG extended = GetWindowLongA(splash, GWL_EXSTYLE);
    EXPECT_TRUE(extended & WS_EX_TOPMOST);
    EXPECT_TRUE(extended & WS_EX_TOOLWINDOW);
    // #32770 is the standard dialog class; the Welcome sheet must not exist yet while the splash
    // shows.
    EXPECT_FALSE(wd::FindTopWindow(process.id, "#32770", WelcomeTitle));

    HWND sheet = WaitForPage(WelcomeTitle);
    ASSERT_TRUE(sheet);
    // By the time Welcome is up the splash window has been destroyed.
    EXPECT_FALSE(IsWindow(splash));
    ASSERT_TRUE(Cancel(sheet, IDYES));
    ExpectCleanEnd();
}

} // namespace
