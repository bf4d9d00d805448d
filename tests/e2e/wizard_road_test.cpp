// The applier driven through its windows from the Welcome page to its end:
// the folder check, the update run with its progress dialog, the results,
// the end actions, and every way a run can stop.
#include "format/window_names.h"
#include "wizard_road_fixture.h"

#include "resource.h"

using namespace road;

namespace {

// Compared character for character with what the applier shows and logs, so each must match its
// text exactly.
const std::string UpdatedText = "File updated sucessfully!";
const std::string AddedText = "Attached file added successfully!";
const std::string OverwrittenText = "Attached file existed, and overwritten.";
const std::string SkippedText = "Attached file existed, and skipped by user.";
const std::string OriginalCrcText = "Original file CRC error; Skipped.";
const std::string DataErrorText = "Data file error; Opration canceled!";
const std::string WrongFolderText = "You selected a wrong directory!";
const std::string OverwriteText = "Attached file existed, press Yes to overwite it, or No to skip.";
const std::string SummaryText =
    "Update applied, at least one file skipped.\nPlease check the log file for details.";
const std::string CancelledText = "Operation canceled; Update cannot be applied.";
const std::string MainFailedText = "Main file updating failed, operation canceled!\n\nIf the "
                                   "file is running, please quit now and try again later.";
const std::string DataFailedText = "Data integrity (CRC) error in data!\nIf you downloaded "
                                   "this file, try to download it again.";
const std::string CommandText = "This Update program is going to run an external command "
                                "below, press Yes to continue, or No to cancel.";
const std::string NotRestoredText =
    "Some files could not be put back to their previous versions.\nThe previous versions are "
    "kept in this folder:\n";
const std::string NotRestoredLogText =
    "Previous version could not be restored; kept in the staging folder.";
const std::string TooDeepText = "The path of this folder is too long for the files of this "
                                "update.\nPlease move the program to a folder with a shorter path.";
// Written into the destination folder; the backup folder beside it is "Tarvelion.bak".
const char* const LogName = "Tarvelion.log";

// base followed by folders of 'd's, length characters in all.
std::string DeepFolder(const std::string& base, size_t length) {
    std::string folder = base;
    while (folder.size() < length) {
        size_t left = length - folder.size() - 1; // after the backslash
        size_t take = left < 60 ? left : 60;
        if (left - take == 1) // no room would be left for "\d"
            --take;
        folder += "\\" + std::string(take, 'd');
    }
    return folder;
}

// The answer of a window of the applier to the question whether the session may end.
LRESULT AnswerToEndSession(HWND window) {
    // The seed value differs from any real answer. It returns -1 when the send fails or the window
    // does not answer within `LongWait`. Non-zero lets the session end; 0 refuses.
    DWORD_PTR answer = 12345;
    if (!SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, 0, SMTO_NORMAL, LongWait, &answer))
        return -1;
    return static_cast<LRESULT>(answer);
}

// Empty when MARKER_EXE cannot be read. The tests take a launched.txt in its folder as proof that
// it ran, and read the arguments from it.
std::string MarkerExe() {
    std::string bytes;
    ReadBytes(MARKER_EXE, &bytes);
    return bytes;
}

class WizardRoad : public RoadTest {
  protected:
    // Installs the given files, starts the package and goes to the Destination page.
    HWND Launch(const Files& installed) {
        // The installed files are written before `Start`, so the folder check on the Destination
        // page sees them.
        WriteTree(destination, installed);
        Start();
        return GoToDestination();
    }
    // From Welcome to the Results page with the folder the settings name.
    HWND RunToResults() {
        // Keeps the folder the Destination page offers, which comes from `softwarePath`.
        HWND sheet = GoToDestination();
        if (!sheet)
            return NULL;
        wd::PressSheetButton(sheet, wd::SheetNext);
        return WaitForPage(ResultsTitle);
    }
    // From the Results page through Finish, both boxes unticked.
    void FinishQuietly(HWND sheet) {
        wd::PressSheetButton(sheet, wd::SheetNext);
        ASSERT_TRUE(WaitForPage(FinishTitle));
        // Only the launch box is unticked here: the read-me box is unticked by default.
        wd::SetCheck(sheet, IDX_LAUNCH_MAIN, false);
        wd::PressSheetButton(sheet, wd::SheetFinish);
    }
    // main.exe is patched, then b.txt is attached while the user has a
    // b.txt of their own: with Silence 0 the run stops to ask about it.
    HWND LaunchWithTheUsersOwnBeta(PackagePlan* plan) {
        // b.txt exists only in the new version, so it is an attached file; the destination already
        // holds a b.txt, which makes the applier ask about overwriting it.
        plan->oldVersion = {{"main.exe", "main 1"}};
        plan->newVersion = {{"main.exe", "main 2"}, {"b.txt", "beta of the package"}};
        plan->settings.softwarePath = destination;
        plan->settings.silence = "0";
        MakePackage(*plan);
        Files before = plan->oldVersion;
        before["b.txt"] = "the user's own beta";
        return Launch(before);
    }
    std::string Log() const {
        std::string log;
        ReadBytes(Join(destination, LogName), &log);
        return log;
    }
};

TEST_F(WizardRoad, WholeRoadUpdatesTheFolderKeepsABackupAndEndsCleanly) {
    // main.exe starts with the marker program's bytes, so the updated main file can still be run
    // at Finish.
    std::string marker = MarkerExe();
    ASSERT_FALSE(marker.empty());
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", marker + "version 1"},
                       {"a.txt", "alpha 1"},
                       {"sub\\b.txt", "beta 1, to be replaced"}};
    plan.newVersion = {{"main.exe", marker + "version 2, a little longer"},
                       {"a.txt", "alpha 2 alpha 2"},
                       {"sub\\b.txt", "beta 2"},
                       {"added.txt", "a file of the new version only"}};
    // This folder lacks main.exe, so the first Next must be refused.
    plan.settings.softwarePath = Join(destination, "nowhere");
    plan.settings.showSplash = "1";
    MakePackage(plan);
    WriteTree(destination, plan.oldVersion);
    Start();

    HWND sheet = WaitForPage(WelcomeTitle);
    ASSERT_TRUE(sheet);
    EXPECT_FALSE(wd::IsSheetButtonEnabled(sheet, wd::SheetBack));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(LicenceTitle));
    // Waits for Next to be disabled, since the page may update its buttons after it is shown.
    EXPECT_TRUE(
        wd::WaitUntil([&] { return !wd::IsSheetButtonEnabled(sheet, wd::SheetNext); }, ShortWait))
        << "Next must stay off until the licence is accepted";
    wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, true);
    EXPECT_TRUE(
        wd::WaitUntil([&] { return wd::IsSheetButtonEnabled(sheet, wd::SheetNext); }, ShortWait));
    // Going back to Welcome and forward again checks that the licence tick survives the page
    // change.
    wd::PressSheetButton(sheet, wd::SheetBack);
    ASSERT_TRUE(WaitForPage(WelcomeTitle));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(LicenceTitle));
    EXPECT_TRUE(wd::IsControlChecked(sheet, IDX_LICENCE_ACCEPT)) << "the tick is kept after Back";
    EXPECT_TRUE(
        wd::WaitUntil([&] { return wd::IsSheetButtonEnabled(sheet, wd::SheetNext); }, ShortWait));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(GuideTitle));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(DestinationTitle));

    // The folder of the settings is offered; it lacks the main file.
    EXPECT_EQ(plan.settings.softwarePath, wd::ControlText(sheet, IDE_FOLDER));
    EXPECT_TRUE(wd::IsControlChecked(sheet, IDX_BACKUP)) << "backup is the default";
    wd::PressSheetButton(sheet, wd::SheetNext);
    AnswerMessage(WrongFolderText, IDOK);
    EXPECT_EQ(sheet, wd::FindTopWindow(process.id, "#32770", DestinationTitle));
    EXPECT_EQ(plan.settings.softwarePath, wd::ControlText(sheet, IDE_FOLDER));
    EXPECT_FALSE(Exists(Join(destination, LogName))) << "a refused folder starts no update";

    // A trailing backslash names the same folder.
    wd::SetControlText(sheet, IDE_FOLDER, destination + "\\");
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(ResultsTitle));
    // Every file is listed, and `ExpectedLog` follows the patch data's entry order, so the order
    // of the keys here does not matter.
    std::string expectedLog = ExpectedLog({{"main.exe", UpdatedText},
                                           {"a.txt", UpdatedText},
                                           {"sub\\b.txt", UpdatedText},
                                           {"added.txt", AddedText}});
    EXPECT_EQ(4u, EntryPaths().size());
    EXPECT_EQ(expectedLog, Log());
    EXPECT_EQ(expectedLog, wd::ControlText(sheet, IDE_RESULTS_LOG));
    // Once the update has run, Back is disabled on the Results page.
    EXPECT_FALSE(wd::IsSheetButtonEnabled(sheet, wd::SheetBack)) << "no way back to a second run";

    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(FinishTitle));
    EXPECT_TRUE(wd::IsControlChecked(sheet, IDX_LAUNCH_MAIN));
    EXPECT_FALSE(wd::IsControlChecked(sheet, IDX_VIEW_README));
    EXPECT_EQ("Yes, I want to launch Road Demo now", wd::ControlText(sheet, IDX_LAUNCH_MAIN));
    EXPECT_NE(std::string::npos,
              wd::ControlText(sheet, IDT_FINISH_TEXT).find("installing Road Demo Update"));
    // Back shows the results as they were.
    wd::PressSheetButton(sheet, wd::SheetBack);
    ASSERT_TRUE(WaitForPage(ResultsTitle));
    EXPECT_EQ(expectedLog, wd::ControlText(sheet, IDE_RESULTS_LOG));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(FinishTitle));
    wd::SetCheck(sheet, IDX_VIEW_README, true);
    wd::PressSheetButton(sheet, wd::SheetFinish);

    // The test prefix has no program for .txt files: the read-me cannot be
    // opened, which must neither show an error nor stop the end actions.
    EXPECT_FALSE(wd::WaitForMessageBox(process.id, 2000));
    ExpectCleanEnd();
    std::string launchedAt = Join(destination, "launched.txt");
    EXPECT_TRUE(wd::WaitUntil([&] { return Exists(launchedAt); }, LongWait))
        << "the main file was not launched in the destination folder";

    // The expected folder is the new version plus the log and launched.txt. Each replaced file
    // also gets its old content under Tarvelion.bak; added.txt gets no backup, having had no
    // earlier version.
    Files expected = plan.newVersion;
    expected[LogName] = expectedLog;
    expected["launched.txt"] = "";
    for (const char* replaced : {"main.exe", "a.txt", "sub\\b.txt"})
        expected[std::string("Tarvelion.bak\\") + replaced] = plan.oldVersion[replaced];
    EXPECT_EQ(expected, ReadTree(destination));
}

TEST_F(WizardRoad, CancelOnTheDestinationPageAsksAndNoKeepsEveryEntry) {
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "old main"}};
    plan.newVersion = {{"main.exe", "new main"}};
    plan.settings.softwarePath = destination;
    MakePackage(plan);
    HWND sheet = Launch(plan.oldVersion);
    ASSERT_TRUE(sheet);
    // The typed text and the unticked backup must survive the No answer.
    wd::SetControlText(sheet, IDE_FOLDER, "typed by the user");
    wd::SetCheck(sheet, IDX_BACKUP, false);

    wd::PressSheetButton(sheet, wd::SheetCancel);
    HWND question = wd::WaitForMessageBox(process.id, LongWait);
    ASSERT_TRUE(question);
    wd::AnswerMessageBox(question, IDNO);
    wd::WaitUntil([&] { return !IsWindow(question); }, ShortWait);
    EXPECT_EQ(sheet, WaitForPage(DestinationTitle));
    EXPECT_EQ("typed by the user", wd::ControlText(sheet, IDE_FOLDER));
    EXPECT_FALSE(wd::IsControlChecked(sheet, IDX_BACKUP));
    EXPECT_TRUE(wd::IsRunning(process));

    wd::PressSheetButton(sheet, wd::SheetCancel);
    question = wd::WaitForMessageBox(process.id, LongWait);
    ASSERT_TRUE(question);
    // Yes quits before any update, so the folder stays exactly as installed.
    wd::AnswerMessageBox(question, IDYES);
    ExpectCleanEnd();
    EXPECT_EQ(plan.oldVersion, ReadTree(destination));
}

// From the Results page on the update cannot be undone: Esc (the sheet's
// cancel) ends the program at once, with no question, and keeps the update.
TEST_F(WizardRoad, CancellingTheSheetOnTheResultsPageEndsWithoutAQuestion) {
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}};
    plan.newVersion = {{"main.exe", "main 2"}};
    plan.settings.softwarePath = destination;
    MakePackage(plan);
    WriteTree(destination, plan.oldVersion);
    Start();
    HWND sheet = RunToResults();
    ASSERT_TRUE(sheet);
    // Posted rather than sent, so the test does not block while the applier handles the cancel and
    // exits.
    PostMessageA(sheet, WM_COMMAND, IDCANCEL, 0);
    EXPECT_FALSE(wd::WaitForMessageBox(process.id, 2000)) << "no question after the update";
    ExpectCleanEnd();
    std::string updated;
    ReadBytes(Join(destination, "main.exe"), &updated);
    EXPECT_EQ("main 2", updated);
}

// Silence 0 holds the worker on the overwrite question of the second entry:
// Cancel then arrives while that entry is in progress.
TEST_F(WizardRoad, CancelWhileRunningFinishesTheEntryThenRollsBack) {
    PackagePlan plan;
    // main.exe has the same content in both versions, so it gets no entry: the patch holds a.txt,
    // b.txt and c.txt only, which the assertion below confirms.
    plan.oldVersion = {{"main.exe", "main 1"}, {"a.txt", "alpha 1"}, {"c.txt", "gamma 1"}};
    plan.newVersion = {{"main.exe", "main 1"},
                       {"a.txt", "alpha 2"},
                       {"b.txt", "beta of the package"},
                       {"c.txt", "gamma 2"}};
    plan.settings.softwarePath = destination;
    plan.settings.silence = "0";
    MakePackage(plan);
    ASSERT_EQ((std::vector<std::string>{"a.txt", "b.txt", "c.txt"}), EntryPaths());
    Files before = plan.oldVersion;
    before["b.txt"] = "the user's own beta";
    HWND sheet = Launch(before);
    ASSERT_TRUE(sheet);
    wd::PressSheetButton(sheet, wd::SheetNext);

    // The question names the full path after a CRLF.
    HWND question = ExpectMessage(OverwriteText + "\r\n" + destination + "\\b.txt");
    ASSERT_TRUE(question);
    HWND progress = ProgressWindow();
    ASSERT_TRUE(progress) << "the progress dialog is not shown during the run";
    EXPECT_FALSE(IsWindowVisible(sheet)) << "the wizard is hidden while the update runs";
    // Cancel is given while the worker waits at the question, so it takes effect only after the
    // answer.
    ASSERT_TRUE(wd::Command(progress, IDCANCEL));
    EXPECT_TRUE(IsWindow(progress)) << "the dialog stays until the worker has finished";
    wd::AnswerMessageBox(question, IDYES);
    wd::WaitUntil([&] { return !IsWindow(question); }, ShortWait);

    HWND cancelled = ExpectMessage(CancelledText);
    EXPECT_FALSE(wd::FindTopWindow(process.id, "#32770", ResultsTitle, false))
        << "a cancelled run never reaches the Results page";
    if (cancelled)
        wd::AnswerMessageBox(cancelled, IDOK);
    ExpectCleanEnd();
    // c.txt never starts, so the log has two lines, and the rollback restores every file,
    // including the user's b.txt.
    EXPECT_EQ(ExpectedLog({{"a.txt", UpdatedText}, {"b.txt", OverwrittenText}}), Log());
    Files after = ReadTree(destination);
    after.erase(LogName);
    EXPECT_EQ(before, after);
}

// A file that another program holds open when the run rolls back cannot
// be put back: its previous version stays in the staging folder, the log
// says so, and the user is told where it is.
TEST_F(WizardRoad, ARollbackThatCannotPutAFileBackTellsWhereItsPreviousVersionIs) {
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}, {"a.txt", "alpha 1"}};
    plan.newVersion = {{"main.exe", "main 1"}, {"a.txt", "alpha 2"}, {"b.txt", "beta"}};
    plan.settings.softwarePath = destination;
    plan.settings.silence = "0";
    MakePackage(plan);
    ASSERT_EQ((std::vector<std::string>{"a.txt", "b.txt"}), EntryPaths());
    Files before = plan.oldVersion;
    before["b.txt"] = "the user's own beta";
    HWND sheet = Launch(before);
    ASSERT_TRUE(sheet);
    wd::PressSheetButton(sheet, wd::SheetNext);

    // The run waits at the question for b.txt, a.txt already replaced.
    HWND question = ExpectMessage(OverwriteText + "\r\n" + destination + "\\b.txt");
    ASSERT_TRUE(question);
    // A share mode of 0 keeps every other opener out, so the rollback cannot replace a.txt while
    // this handle is open.
    HANDLE held = CreateFileA(Join(destination, "a.txt").c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    HWND progress = ProgressWindow();
    ASSERT_TRUE(progress);
    ASSERT_TRUE(wd::Command(progress, IDCANCEL));
    wd::AnswerMessageBox(question, IDYES);
    wd::WaitUntil([&] { return !IsWindow(question); }, ShortWait);
    AnswerMessage(CancelledText, IDOK);

    Files after = ReadTree(destination);
    std::string staging;
    // The staging folder is a top-level folder whose name begins with "BAK" and which holds a.txt;
    // its name is the part before the first backslash.
    for (const auto& [name, content] : after)
        if (name.rfind("BAK", 0) == 0 && name.find("\\a.txt") != std::string::npos)
            staging = name.substr(0, name.find('\\'));
    ASSERT_NE(staging, "") << "the previous version of a.txt is kept";
    AnswerMessage(NotRestoredText + Join(destination, staging) +
                      "\n\nRunning this Update again completes the update.",
                  IDOK);
    ExpectCleanEnd();
    // The handle is closed only after the applier has ended, so the rollback saw the file held for
    // its whole run.
    CloseHandle(held);

    after = ReadTree(destination);
    EXPECT_EQ(after[staging + "\\a.txt"], "alpha 1");
    EXPECT_EQ(after["a.txt"], "alpha 2") << "held open: not put back";
    EXPECT_EQ(after["b.txt"], "the user's own beta") << "put back";
    EXPECT_EQ(ExpectedLog({{"a.txt", UpdatedText}, {"b.txt", OverwrittenText}}) + "a.txt -> " +
                  NotRestoredLogText + "\r\n",
              Log());
}

struct FailureCase {
    const char* name;
    bool tamperMainFile;                    // the installed main file differs from the old version
    const char* corruptEntry;               // entry whose ops are made invalid
    std::map<std::string, std::string> log; // the lines the run writes before it stops
    // Points to one of the texts above, since an aggregate `const` table cannot hold a
    // `std::string` by value as simply.
    const std::string* message;
};

class RunFailure : public WizardRoad, public ::testing::WithParamInterface<FailureCase> {};

// The main file's entry comes first, so a failure there stops the run before
// any other file is touched; a data error in the last entry makes the run put
// back the two files it has already replaced.
TEST_P(RunFailure, EndsWithItsMessageAndRollsTheFolderBack) {
    const FailureCase& c = GetParam();
    PackagePlan plan;
    plan.oldVersion = {{"a.txt", "alpha 1"}, {"main.exe", "main 1"}, {"z.txt", "zeta 1"}};
    plan.newVersion = {{"a.txt", "alpha 2"}, {"main.exe", "main 2"}, {"z.txt", "zeta 2"}};
    plan.settings.softwarePath = destination;
    if (c.corruptEntry)
        plan.corruptEntry = c.corruptEntry;
    MakePackage(plan);
    // The map's key order is a.txt, main.exe, z.txt, yet the patch data puts the main file first.
    ASSERT_EQ((std::vector<std::string>{"main.exe", "a.txt", "z.txt"}), EntryPaths());
    Files before = plan.oldVersion;
    if (c.tamperMainFile)
        before["main.exe"] = "main 1, changed by hand";
    HWND sheet = Launch(before);
    ASSERT_TRUE(sheet);
    wd::PressSheetButton(sheet, wd::SheetNext);
    AnswerMessage(*c.message, IDOK);
    EXPECT_FALSE(wd::FindTopWindow(process.id, "#32770", ResultsTitle, false));
    ExpectCleanEnd();

    EXPECT_EQ(ExpectedLog(c.log), Log());
    Files after = ReadTree(destination);
    after.erase(LogName);
    EXPECT_EQ(before, after) << "every replaced file has its previous content back";
}

// MainFile stops at the first entry, logging only main.exe; DataError replaces main.exe and a.txt,
// fails on z.txt's invalid op, then rolls both back.
const FailureCase FailureCases[] = {
    {"MainFile", true, nullptr, {{"main.exe", OriginalCrcText}}, &MainFailedText},
    {"DataError",
     false,
     "z.txt",
     {{"main.exe", UpdatedText}, {"a.txt", UpdatedText}, {"z.txt", DataErrorText}},
     &DataFailedText},
};
// Each case's `name` becomes its test name suffix, as in ".../MainFile".
INSTANTIATE_TEST_SUITE_P(Cases, RunFailure, ::testing::ValuesIn(FailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct OverwriteCase {
    const char* name;
    int answer;
    const char* resultingContent; // of b.txt
    const std::string* outcome;
};

class OverwriteQuestion : public WizardRoad, public ::testing::WithParamInterface<OverwriteCase> {};

TEST_P(OverwriteQuestion, AsksWithThePathAndSummarisesAfterTheRun) {
    const OverwriteCase& c = GetParam();
    PackagePlan plan;
    HWND sheet = LaunchWithTheUsersOwnBeta(&plan);
    ASSERT_TRUE(sheet);
    wd::PressSheetButton(sheet, wd::SheetNext);
    AnswerMessage(OverwriteText + "\r\n" + destination + "\\b.txt", c.answer);
    // The summary box is expected after either answer, before the Results page appears.
    AnswerMessage(SummaryText, IDOK);
    ASSERT_TRUE(WaitForPage(ResultsTitle));
    std::string expectedLog = ExpectedLog({{"main.exe", UpdatedText}, {"b.txt", *c.outcome}});
    EXPECT_EQ(expectedLog, wd::ControlText(sheet, IDE_RESULTS_LOG));
    FinishQuietly(sheet);
    ExpectCleanEnd();

    Files expected = {
        {"main.exe", "main 2"}, {"b.txt", c.resultingContent}, {LogName, expectedLog}};
    expected["Tarvelion.bak\\main.exe"] = "main 1";
    // Only the Yes answer replaces the user's b.txt, so only then is a backup of it kept.
    if (c.answer == IDYES)
        expected["Tarvelion.bak\\b.txt"] = "the user's own beta";
    EXPECT_EQ(expected, ReadTree(destination));
}

const OverwriteCase OverwriteCases[] = {
    {"Yes", IDYES, "beta of the package", &OverwrittenText},
    {"No", IDNO, "the user's own beta", &SkippedText},
};
INSTANTIATE_TEST_SUITE_P(Answers, OverwriteQuestion, ::testing::ValuesIn(OverwriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardRoad, DamagedPatchDataWithoutSplashFailsBeforeTheFolderIsTouched) {
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}, {"a.txt", "alpha 1"}};
    plan.newVersion = {{"main.exe", "main 2"}, {"a.txt", "alpha 2"}};
    plan.settings.softwarePath = destination;
    // Without the splash, the patch data is unpacked on the Destination page, so the damage shows
    // before any file or log is written and before the progress dialog appears.
    plan.settings.showSplash = "0";
    plan.damageStream2 = true;
    MakePackage(plan);
    HWND sheet = Launch(plan.oldVersion);
    ASSERT_TRUE(sheet);
    wd::PressSheetButton(sheet, wd::SheetNext);
    HWND box = ExpectMessage(DataFailedText);
    EXPECT_FALSE(ProgressWindow()) << "the progress dialog is never shown";
    if (box)
        wd::AnswerMessageBox(box, IDOK);
    ExpectCleanEnd();
    EXPECT_EQ(plan.oldVersion, ReadTree(destination)) << "not even a log is written";
}

// The Destination page measures the run's paths before it starts: target
// D+1+L, staged copy D+1+11+1+L, backup folder (when ticked) D+1+13+1+L, each
// below 260 characters, with L the longest entry path (73 characters here).
// Without the splash the patch data is unpacked for that check.
TEST_F(WizardRoad, AFolderTooDeepForTheRunIsRefusedOnThePage) {
    // "long\\" is 5 characters, the name 64 and ".txt" 4, making 73.
    const std::string longEntry = "long\\" + std::string(64, 'n') + ".txt";
    ASSERT_EQ(73u, longEntry.size());
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}, {longEntry, "long 1"}};
    plan.newVersion = {{"main.exe", "main 2"}, {longEntry, "long 2"}};
    // Each folder is sized to reach exactly 260 on one measure. A target folder of 186 gives 186 +
    // 1 + 73 = 260. A backup folder of 172 gives 172 + 1 + 13 + 1 + 73 = 260. A staging folder of
    // 174, with the backup unticked, gives 174 + 1 + 11 + 1 + 73 = 260.
    const std::string targetTooLong = DeepFolder(Join(root, "f1"), 259 - 73);
    const std::string backupTooLong = DeepFolder(Join(root, "f2"), 245 - 73);
    const std::string stagingTooLong = DeepFolder(Join(root, "f3"), 247 - 73);
    // Only the shortest folder is checked: if it came out too long, `root` itself is already too
    // deep.
    ASSERT_EQ(245u - 73u, backupTooLong.size()) << "the test's folder is too deep already";
    plan.settings.softwarePath = targetTooLong;
    plan.settings.showSplash = "0";
    MakePackage(plan);
    ASSERT_EQ((std::vector<std::string>{"main.exe", longEntry}), EntryPaths());
    // Each folder holds main.exe, so the main-file check passes and only the path length can
    // refuse it.
    WriteTree(backupTooLong, plan.oldVersion);
    WriteBytes(Join(targetTooLong, "main.exe"), "main 1");
    WriteBytes(Join(stagingTooLong, "main.exe"), "main 1");
    Start();
    HWND sheet = GoToDestination();
    ASSERT_TRUE(sheet);

    struct Step {
        const std::string& folder;
        bool backup;
    } refused[] = {{targetTooLong, true}, {backupTooLong, true}, {stagingTooLong, false}};
    for (const Step& step : refused) {
        SCOPED_TRACE(step.folder);
        wd::SetCheck(sheet, IDX_BACKUP, step.backup);
        wd::SetControlText(sheet, IDE_FOLDER, step.folder);
        wd::PressSheetButton(sheet, wd::SheetNext);
        AnswerMessage(TooDeepText, IDOK);
        EXPECT_EQ(sheet, wd::FindTopWindow(process.id, "#32770", DestinationTitle));
        EXPECT_EQ(step.folder, wd::ControlText(sheet, IDE_FOLDER));
        EXPECT_FALSE(Exists(Join(step.folder, LogName))) << "a refused folder starts no update";
    }

    // Without the backup the same folder fits: the staged copy is 258 characters.
    wd::SetControlText(sheet, IDE_FOLDER, backupTooLong);
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(ResultsTitle));
    std::string expectedLog = ExpectedLog({{"main.exe", UpdatedText}, {longEntry, UpdatedText}});
    FinishQuietly(sheet);
    ExpectCleanEnd();
    Files expected = plan.newVersion;
    expected[LogName] = expectedLog;
    // With the backup off, no Tarvelion.bak folder appears.
    EXPECT_EQ(expected, ReadTree(backupTooLong));
}

class MainFileOutsideTheFolder : public WizardRoad,
                                 public ::testing::WithParamInterface<const char*> {};

// A MainFile setting that is no contained relative path leads the folder
// check out of the typed folder: no folder is accepted, not even the right one.
TEST_P(MainFileOutsideTheFolder, AcceptsNoFolder) {
    std::string form = GetParam();
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}};
    plan.newVersion = {{"main.exe", "main 2"}};
    // The builder still diffs against main.exe, while Update.ini's MainFile takes one of the
    // parameter's forms.
    plan.diffMainFile = "main.exe";
    const std::string elsewhere = Join(root, "elsewhere");
    plan.settings.softwarePath = elsewhere;
    if (form == "Absolute")
        plan.settings.mainFile = Join(destination, "main.exe");
    else if (form == "Escaping")
        plan.settings.mainFile = "..\\Installed App\\main.exe";
    else
        plan.settings.mainFile = "sub\\..\\..\\Installed App\\main.exe";
    MakePackage(plan);
    // "sub" exists inside the other folder, so the form that climbs out through sub has a real
    // folder to start from.
    WriteTree(elsewhere, {{"sub\\other.txt", "not the program"}});
    HWND sheet = Launch(plan.oldVersion);
    ASSERT_TRUE(sheet);
    // The destination is refused too, although each form names its main.exe.
    for (const std::string& folder : {elsewhere, destination}) {
        SCOPED_TRACE(folder);
        wd::SetControlText(sheet, IDE_FOLDER, folder);
        wd::PressSheetButton(sheet, wd::SheetNext);
        AnswerMessage(WrongFolderText, IDOK);
        EXPECT_EQ(sheet, wd::FindTopWindow(process.id, "#32770", DestinationTitle));
        EXPECT_FALSE(Exists(Join(folder, LogName))) << "a refused folder starts no update";
    }
    wd::PressSheetButton(sheet, wd::SheetCancel);
    AnswerMessage(std::string("Update is not complete.  If you quit now, the package will not be "
                              "installed.\n\nYou may run this program again at a later time to "
                              "complete the Update.\n\nAre you sure to quit?"),
                  IDYES);
    ExpectCleanEnd();
    EXPECT_EQ(plan.oldVersion, ReadTree(destination));
}

INSTANTIATE_TEST_SUITE_P(Forms, MainFileOutsideTheFolder,
                         ::testing::Values("Absolute", "Escaping", "EscapingFromBelow"),
                         [](const auto& info) { return std::string(info.param); });

// Silence 0 holds the worker on the overwrite question: the session's end is
// refused while the run goes, and answered as before and after it.
TEST_F(WizardRoad, EndingTheSessionIsRefusedOnlyWhileTheRunGoes) {
    PackagePlan plan;
    HWND sheet = LaunchWithTheUsersOwnBeta(&plan);
    ASSERT_TRUE(sheet);
    // The background window is looked for by its class, with no title.
    HWND background = wd::FindTopWindow(process.id, BACKGROUND_WINDOW_CLASS, nullptr);
    ASSERT_TRUE(background);
    EXPECT_NE(0, AnswerToEndSession(background)) << "before the run";
    EXPECT_NE(0, AnswerToEndSession(sheet)) << "before the run";

    wd::PressSheetButton(sheet, wd::SheetNext);
    HWND question = ExpectMessage(OverwriteText + "\r\n" + destination + "\\b.txt");
    ASSERT_TRUE(question);
    HWND progress = ProgressWindow();
    ASSERT_TRUE(progress);
    // 0 means the applier refuses the session's end while the worker waits at the question.
    EXPECT_EQ(0, AnswerToEndSession(progress)) << "while the run goes";
    wd::AnswerMessageBox(question, IDYES);
    wd::WaitUntil([&] { return !IsWindow(question); }, ShortWait);
    AnswerMessage(SummaryText, IDOK);
    ASSERT_TRUE(WaitForPage(ResultsTitle));
    EXPECT_NE(0, AnswerToEndSession(background)) << "after the run";
    EXPECT_NE(0, AnswerToEndSession(sheet)) << "after the run";
    FinishQuietly(sheet);
    ExpectCleanEnd();
}

// Wine takes the user's language from LANG when a process starts: the CTest
// entry wizard_road_german runs this test with LANG=de_DE.UTF-8 (0x0407).
TEST_F(WizardRoad, LanguageTableTranslatesPagesControlsAndMessages) {
    if (GetUserDefaultLangID() != 0x0407)
        GTEST_SKIP() << "needs German as the user's language (LANG=de_DE.UTF-8)";
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}};
    plan.newVersion = {{"main.exe", "main 2"}};
    plan.settings.softwarePath = Join(destination, "nowhere");
    // A section for language 0407 maps resource ids to texts; %p in ID501 is replaced by the app
    // name, as the Finish page check below shows.
    plan.languageIni = "[$0407]\r\n"
                       "ID202=Falsches Verzeichnis!\r\n"
                       "ID250=Datei aktualisiert!\r\n"
                       "ID304=Zielordner waehlen\r\n"
                       "ID306=Ergebnis\r\n"
                       "ID307=Fertig\r\n"
                       "ID364=Ergebnis des Updates:\r\n"
                       "ID501=Ja, %p jetzt starten\r\n"
                       "ID503=&Sicherung anlegen\r\n";
    MakePackage(plan);
    WriteTree(destination, plan.oldVersion);
    Start();

    HWND sheet = WaitForPage(WelcomeTitle);
    ASSERT_TRUE(sheet);
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(LicenceTitle));
    wd::SetCheck(sheet, IDX_LICENCE_ACCEPT, true);
    wd::WaitUntil([&] { return wd::IsSheetButtonEnabled(sheet, wd::SheetNext); }, ShortWait);
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage(GuideTitle));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage("Zielordner waehlen"));
    EXPECT_EQ("&Sicherung anlegen", wd::ControlText(sheet, IDX_BACKUP));
    wd::PressSheetButton(sheet, wd::SheetNext);
    AnswerMessage("Falsches Verzeichnis!", IDOK);
    wd::SetControlText(sheet, IDE_FOLDER, destination);
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage("Ergebnis"));
    EXPECT_EQ("Ergebnis des Updates:", wd::ControlText(sheet, IDT_RESULTS_INTRO));
    EXPECT_EQ("main.exe -> Datei aktualisiert!\r\n", wd::ControlText(sheet, IDE_RESULTS_LOG));
    wd::PressSheetButton(sheet, wd::SheetNext);
    ASSERT_TRUE(WaitForPage("Fertig"));
    EXPECT_EQ("Ja, Road Demo jetzt starten", wd::ControlText(sheet, IDX_LAUNCH_MAIN));
    wd::SetCheck(sheet, IDX_LAUNCH_MAIN, false);
    wd::PressSheetButton(sheet, wd::SheetFinish);
    ExpectCleanEnd();
}

struct CommandCase {
    const char* name;
    int answer;
    bool runs;
};

class ExternalCommand : public WizardRoad, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(ExternalCommand, RunsInTheProgramFolderOnlyAfterYes) {
    const CommandCase& c = GetParam();
    PackagePlan plan;
    plan.oldVersion = {{"main.exe", "main 1"}};
    plan.newVersion = {{"main.exe", "main 2"}};
    plan.settings.softwarePath = destination;
    plan.settings.command = "tool.exe";
    plan.settings.parameter = "--after-update";
    MakePackage(plan);
    WriteTree(destination, plan.oldVersion);
    // The marker program, saved as tool.exe, writes launched.txt with its arguments when run.
    WriteBytes(Join(destination, "tool.exe"), MarkerExe());
    Start();
    HWND sheet = RunToResults();
    ASSERT_TRUE(sheet);
    FinishQuietly(sheet);
    // The question shows the command and its parameter on a new line after the fixed text.
    HWND question = ExpectMessage(CommandText + "\ntool.exe --after-update");
    EXPECT_FALSE(IsWindowVisible(sheet)) << "only the question is left on screen";
    if (question)
        wd::AnswerMessageBox(question, c.answer);
    ExpectCleanEnd();
    std::string launchedAt = Join(destination, "launched.txt");
    if (c.runs) {
        ASSERT_TRUE(wd::WaitUntil([&] { return Exists(launchedAt); }, LongWait));
        std::string arguments;
        ReadBytes(launchedAt, &arguments);
        EXPECT_NE(std::string::npos, arguments.find("--after-update"));
    } else {
        // Gives a wrongly started tool a second to write launched.txt before its absence is
        // checked.
        wd::Pump(1000);
        EXPECT_FALSE(Exists(launchedAt)) << "No runs nothing";
    }
}

const CommandCase CommandCases[] = {{"Yes", IDYES, true}, {"No", IDNO, false}};
INSTANTIATE_TEST_SUITE_P(Answers, ExternalCommand, ::testing::ValuesIn(CommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
