/*
 * Drives a MonitorController through its event methods (Form_Load, Start, Pause, Reset, the
 * interval list, Timer1_Timer) against a share built fresh for each test, then checks stored
 * settings, timer and button states, the statistics boxes and which files the polling passes left
 * in the request folder. Shares are made to vanish and come back by renaming folders, so the
 * connection-error window and the share watch's wait can be reached. A callback scheduled with
 * Soon runs while the call under test sits in a modal window's nested loop, so the test can press
 * Pause or close the window from there. Captured message boxes (boxes, BoxTexts) show which
 * refusals were shown, and WaitFor lets the share watch's timer fire until its effect appears.
 */
#include "processor/windows/monitor.h"
#include "processor/cycle/request_listing.h"
#include "processor/monitor_view.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/claims.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/profile.h"
#include "platform/settings.h"
#include "processor/hooks.h"
#include "processor/statistics.h"
#include "processor/windows/monitor_test_support.h"
#include "processor/windows/monitor_widget.h"
#include "processor/windows/window_timing_test_support.h"

namespace zel::processor {
namespace {

using platform::testing::EndedProcess;
using platform::testing::OwnLeftoverTail;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Soon;
using testing::WaitFor;
namespace fs = std::filesystem;

// Builds a request document with the given DocType, dealer 1 and a submit time, with CRLF line
// ends; an empty docType still makes a request the pass answers (b.req below).
std::string Request(const std::string& docType) {
    return "[ZELINFO]\r\nDocType=" + docType +
           "\r\nDealerNumber=1\r\n[DMSINFO]\r\nTIMESUBMITED=08:00:00\r\n";
}

// Finds a shown top-level window by object name so a test can reach a modal window the controller
// opened (frmSettings, frmError); hidden windows are skipped, and nullptr means none is visible.
QWidget* VisibleTopLevel(const char* name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

// Each test gets a newly built share and a new controller; the helpers below move folders away and
// back to make the share vanish and return.
class MonitorTest : public testing::DulvanSandbox {
protected:
    void SetUp() override {
        DulvanSandbox::SetUp();
        // An assertion here stops the test before Form_Load can run against a half-built share.
        ASSERT_TRUE(BuildShare());
        // The caption checks expect "Revision 3.7.12", taken from the application version set
        // here.
        QCoreApplication::setApplicationVersion("3.7.12");
    }

    static std::string Stored(const char* key, const char* app = kSettingsApp,
                              const char* section = kSettingsSection) {
        return platform::GetSetting(app, section, key, "<none>");
    }
    static void Store(const char* key, const std::string& value) {
        platform::SaveSetting(kSettingsApp, kSettingsSection, key, value);
    }
    // Settings of an installed site: the host of the built share, directory 1.
    static void StoreSite(const std::string& autoStart = "0") {
        // A counter of 100 is above zero, so Start and the automatic start accept it; the refusal
        // tests overwrite or delete it.
        Store("Host", "HOST");
        Store("Directory", "1");
        Store("Auto-Start", autoStart);
        Store("PickTicketCounter", "100");
    }
    // The request folder, or a file in it, in the HOST-relative form that Put, Exists and Native
    // take.
    std::string Zeldist(const std::string& name = "") const {
        return "HOST/DadAri/zeldist/" + name;
    }
    // Only the QMR1 data folder moves away; the request folder stays, so a pass reaches the
    // connection test and the connection-error window comes up.
    void HideDataFolder() const {
        fs::rename(Native("HOST/QMRLINK/QMR1"), Native("HOST/QMRLINK/QMR1.away"));
    }
    void BringBackDataFolder() const {
        fs::rename(Native("HOST/QMRLINK/QMR1.away"), Native("HOST/QMRLINK/QMR1"));
    }
    // The whole server away, as before its shares are mounted.
    void HideHost() const { fs::rename(Native("HOST"), Native("HOST.away")); }
    void BringBackHost() const { fs::rename(Native("HOST.away"), Native("HOST")); }
    // The boxes Form_Load shows while the whole host is away, in order: the invalid-share box
    // twice, then the engine-object failure; the late-share tests compare the captured boxes with
    // this list.
    static std::vector<std::string> LateShareBoxes() {
        const std::string connection =
            "You are attempting to connect to: \\\\HOST\\QMRLINK\\ and this "
            "shows to be an invalid network share";
        return {connection, connection, "Error... could not initialize cBusinessBasic. "};
    }

    // Made before each test's Form_Load; being the newest controller it is the one registered as
    // the view until another is constructed.
    MonitorController monitor;
};

TEST_F(MonitorTest, FirstRunTakesTheBusinessWorkstationsHostAndDoesNotStart) {
    platform::SaveSetting(kCorvelApp, kCorvelSection, "Host", "HOST");
    platform::SaveSetting(kCorvelApp, kCorvelSection, "CurrentDirectory", "QMR1");
    // No site settings exist yet: the host comes from the workstation section and its directory
    // QMR1 becomes 1, both are stored, and monitoring does not start.
    monitor.Form_Load();
    EXPECT_EQ(monitor.txtServer(), "");  // filled before the first-run values were taken
    EXPECT_EQ(monitor.txtDirectory(), "");
    EXPECT_EQ(gState.gHost, "HOST");
    EXPECT_EQ(gState.gDirectory, "1");
    EXPECT_EQ(Stored("Host"), "HOST");
    EXPECT_EQ(Stored("Directory"), "1");
    EXPECT_FALSE(monitor.Timer1().isActive());
    EXPECT_TRUE(monitor.btnStartEnabled());
    EXPECT_FALSE(monitor.btnPauseEnabled());
    // With no Interval stored the last entry is chosen, index 5 at 5000 ms, and written back as
    // "5".
    EXPECT_EQ(monitor.List1Index(), 5);
    EXPECT_EQ(monitor.Timer1().interval(), 5000);
    EXPECT_EQ(Stored("Interval"), "5");
    EXPECT_EQ(monitor.Caption(), "Dulvan  Revision 3.7.12");
    // The load makes the request and archive folders on the share when they are missing.
    EXPECT_TRUE(fs::is_directory(Native("HOST/DadAri/zeldist")));
    EXPECT_TRUE(fs::is_directory(Native("HOST/DadAri/ZelArchive")));
    EXPECT_TRUE(SettingsController::Instance().IsLoaded());
    EXPECT_TRUE(gState.gArchive);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(MonitorTest, FirstRunWithoutWorkstationSettingsStoresTheDefaults) {
    monitor.Form_Load();
    // Whatever host the defaults hold, the site's Host must equal the workstation's, and QMR1 maps
    // to directory 1.
    std::string host = Stored("Host", kCorvelApp, kCorvelSection);
    EXPECT_NE(host, "<none>");
    EXPECT_EQ(Stored("CurrentDirectory", kCorvelApp, kCorvelSection), "QMR1");
    EXPECT_EQ(Stored("Host"), host);
    EXPECT_EQ(Stored("Directory"), "1");
}

TEST_F(MonitorTest, AutoStartWithACounterStartsMonitoring) {
    // Auto-Start 1, a counter of 100 and interval index 0: the load starts the timer at 200 ms,
    // disables Start, Settings and the texts, and enables Pause.
    StoreSite("1");
    Store("Interval", "0");
    monitor.Form_Load();
    EXPECT_TRUE(monitor.Timer1().isActive());
    EXPECT_EQ(monitor.Timer1().interval(), 200);
    EXPECT_FALSE(monitor.btnStartEnabled());
    EXPECT_FALSE(monitor.btnSettingsEnabled());
    EXPECT_TRUE(monitor.btnPauseEnabled());
    EXPECT_FALSE(monitor.txtServerEnabled());
    // Starting reads the share's sample business data into gState: a 512-byte block, the branch
    // flags and the company name at offset 150 are checked.
    EXPECT_EQ(gState.gFile0Block401.size(), 512u);
    EXPECT_TRUE(gState.gMultiBranch);
    EXPECT_EQ(gState.gRestrictLines, 1);
    EXPECT_EQ(gState.gFile0Block1.substr(150, 22), "SAMPLE DISTRIBUTING CO");
    EXPECT_EQ(Stored("Auto-start"), "1");
    EXPECT_THAT(BoxTexts(), IsEmpty());

    // Pause stops the timer and gives Start and both text boxes back.
    monitor.btnPause_Click();
    EXPECT_FALSE(monitor.Timer1().isActive());
    EXPECT_TRUE(monitor.btnStartEnabled());
    EXPECT_TRUE(monitor.txtDirectoryEnabled());
}

// Nobody may be there to press Start, but an order must still never be numbered 0 or below:
// the automatic start refuses such a counter as Start does, at start-up and when a share that
// came late answers.
TEST_F(MonitorTest, AutoStartRefusesWhileThePickTicketCounterIsNotSet) {
    StoreSite("1");
    for (const char* counter : {"", "0", "-5"}) {
        // An empty entry stands for a deleted key; label names the case in the failure output.
        const std::string label = *counter ? counter : "missing";
        boxes.clear();
        if (*counter)
            Store("PickTicketCounter", counter);
        else
            platform::DeleteSetting(kSettingsApp, kSettingsSection, "PickTicketCounter");
        // Unloading the settings window and dropping the engine objects makes each Form_Load run
        // as at a fresh start, reading the counter anew.
        SettingsController::Instance().Unload();
        DropEngine();
        monitor.Form_Load();
        EXPECT_THAT(BoxTexts(), ElementsAre("Pick Ticket Counter Must be Set!")) << label;
        EXPECT_FALSE(monitor.Timer1().isActive()) << label;
        EXPECT_TRUE(monitor.btnStartEnabled()) << label;
        EXPECT_TRUE(monitor.txtServerEnabled()) << label;
    }

    // The same check once the host comes late: the share watch's auto-start must refuse too, after
    // the three late-share boxes, and leave neither the poll timer nor the wait's timer running.
    boxes.clear();
    SettingsController::Instance().Unload();
    DropEngine();
    HideHost();
    MonitorController late;
    late.Form_Load();
    BringBackHost();
    std::vector<std::string> expected = LateShareBoxes();
    expected.push_back("Pick Ticket Counter Must be Set!");
    // The boxes come from the share wait's timer, so the test waits for their count rather than
    // checking at once.
    ASSERT_TRUE(WaitFor([&] { return boxes.size() == expected.size(); }));
    EXPECT_EQ(BoxTexts(), expected);
    EXPECT_FALSE(late.Timer1().isActive());
    EXPECT_FALSE(late.ShareWait().isActive());
}

TEST_F(MonitorTest, BadSourcePathLeavesTheMonitorStopped) {
    StoreSite("1");
    // Directory 9 has no data folder on the built share: the automatic start's path check fails
    // with one information box, and the value stays stored.
    Store("Directory", "9");
    monitor.Form_Load();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Invalid or Inaccessable Source.  Check either Server or Directory for validity.");
    EXPECT_EQ(boxes[0].title, "Invalid Path");
    EXPECT_EQ(boxes[0].icon, platform::MsgIcon::Information);
    EXPECT_FALSE(monitor.Timer1().isActive());
    EXPECT_TRUE(monitor.txtServerEnabled());
    EXPECT_TRUE(monitor.btnStartEnabled());
    EXPECT_EQ(Stored("Directory"), "9");
}

TEST_F(MonitorTest, StartRefusesWhileThePickTicketCounterIsNotSet) {
    StoreSite();
    // "abc" joins the refused values: Start refuses a counter that is missing, not a number, or
    // not above zero.
    for (const char* counter : {"", "0", "-3", "abc"}) {
        boxes.clear();
        Store("PickTicketCounter", counter);
        SettingsController::Instance().Unload();
        DropEngine();
        monitor.Form_Load();
        bool settingsShown = false;
        // Start opens the settings window first; this callback, 50 ms into its nested loop,
        // records and closes it, after which the refusal box follows.
        Soon(50, [&] {
            QWidget* w = VisibleTopLevel("frmSettings");
            settingsShown = w != nullptr;
            if (w) w->close();
        });
        monitor.btnStart_Click();
        EXPECT_TRUE(settingsShown) << counter;
        EXPECT_THAT(BoxTexts(), ElementsAre("Pick Ticket Counter Must be Set!")) << counter;
        EXPECT_FALSE(monitor.Timer1().isActive()) << counter;
    }
}

TEST_F(MonitorTest, StartWithACounterStartsAndTestsTheConnection) {
    StoreSite();
    monitor.Form_Load();
    monitor.SetServerText("HOST");
    monitor.SetDirectoryText("1");
    // With the stored texts the connection test passes: the timer runs and no box is shown.
    monitor.btnStart_Click();
    EXPECT_TRUE(monitor.Timer1().isActive());
    EXPECT_THAT(BoxTexts(), IsEmpty());

    // Started already: no second start, but the connection test runs, and Pause there pauses.
    HideDataFolder();
    // A second Start while running only repeats the connection test; with the data folder away the
    // error window opens, and its Pause, pressed from the callback, stops the timer.
    bool windowShown = false;
    Soon(50, [&] {
        windowShown = ErrorController::Current() != nullptr;
        if (windowShown) ErrorController::Current()->btnPause_Click();
    });
    monitor.btnStart_Click();
    EXPECT_TRUE(windowShown);
    EXPECT_FALSE(monitor.Timer1().isActive());
}

TEST_F(MonitorTest, IntervalListMapsEveryIndexAndStoresIt) {
    StoreSite();
    monitor.Form_Load();
    const int expected[] = {200, 400, 800, 1000, 2000, 5000};
    // Index i gives kIntervals[i] and stores i itself, e.g. index 3 gives 1000 ms and stores "3".
    for (int i = 0; i < 6; ++i) {
        monitor.List1_Click(i);
        EXPECT_EQ(monitor.Timer1().interval(), expected[i]);
        EXPECT_EQ(Stored("Interval"), std::to_string(i));
    }
    // Values outside 0 to 5, or not numbers, fall back to index 5 (5000 ms) at the next load, and
    // "5" is written back over them.
    for (const char* stored : {"7", "-1", "x", "70000"}) {
        Store("Interval", stored);
        DropEngine();
        MonitorController fresh;
        fresh.Form_Load();
        EXPECT_EQ(fresh.List1Index(), 5) << stored;
        EXPECT_EQ(fresh.Timer1().interval(), 5000) << stored;
        EXPECT_EQ(Stored("Interval"), "5") << stored;
    }
}

TEST_F(MonitorTest, AnEmptyFolderPassOnlyRefreshesTheStatistics) {
    StoreSite();
    monitor.Form_Load();
    // A counter named ItemR-B is shown in row R, box B, so Item1-3 appears as txtItem(1, 3).
    BumpStatistic("Item1-3", 4);
    BumpStatistic("Item2-1", 2);
    monitor.Timer1_Timer();
    EXPECT_EQ(monitor.txtItem(1, 3), "4");
    EXPECT_EQ(monitor.txtItem(2, 1), "2");
    // A counter never bumped shows 0 after the refresh; with no request answered the start time
    // stays empty.
    EXPECT_EQ(monitor.txtItem(1, 1), "0");
    EXPECT_EQ(monitor.txtStartTime(), "");
}

// An idle pass changes nothing on the window, and so asks for no painting.
TEST_F(MonitorTest, AnIdlePassDoesNotRepaint) {
    StoreSite();
    monitor.Form_Load();
    // The first pass fills the boxes; later passes find the same values and must emit no changed
    // signal.
    monitor.Timer1_Timer();
    int changes = 0;
    QObject::connect(&monitor, &MonitorController::changed, [&] { ++changes; });
    monitor.Timer1_Timer();
    monitor.Timer1_Timer();
    EXPECT_EQ(changes, 0);
    // One bumped counter changes one box, and the pass emits changed exactly once for it.
    BumpStatistic("Item1-5");
    monitor.Timer1_Timer();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(monitor.txtItem(1, 5), "1");
}

// The order branch shows its progress through the view the window registers; a change is
// painted at once, since the branch runs no events until the order is done, but not twice
// within one paint interval (order_progress_test.cpp): the rest waits for the flush.
TEST_F(MonitorTest, OrderProgressIsPaintedAtOnceThroughTheRegisteredView) {
    StoreSite();
    frmMonitor window(monitor);
    monitor.Form_Load();
    // The controller registers itself as the request processing's view; the view reads the
    // directory from txtDirectory.
    ASSERT_EQ(gMonitorView, &monitor);
    EXPECT_EQ(gMonitorView->DirectoryText(), monitor.txtDirectory());
    int paints = 0;
    QObject::connect(&monitor, &MonitorController::repaintNow, [&] { ++paints; });
    const auto frozen = std::chrono::steady_clock::now();
    // With the progress clock frozen every change falls within one 40 ms paint interval: the first
    // change is painted at once and the next is left pending.
    WindowTiming::SetProgressClock(monitor, [frozen] { return frozen; });
    gMonitorView->ShowItemCount("12");
    gMonitorView->ShowItemNumber("3");
    // ShowItemCount was painted at once; ShowItemNumber came within the interval and waits, so one
    // repaint so far.
    EXPECT_EQ(paints, 1);
    // FlushProgress paints the pending change, the second repaint.
    monitor.FlushProgress();
    EXPECT_EQ(paints, 2);
    // nullptr puts back the steady clock, an empty Clock.
    WindowTiming::SetProgressClock(monitor, nullptr);
    EXPECT_EQ(window.findChild<QLineEdit*>("txtCount")->text(), "12");
    EXPECT_EQ(window.findChild<QLineEdit*>("txtCntr")->text(), "3");
    {
        // A controller constructed later takes the registration; destroying it leaves nullptr, not
        // the older controller.
        MonitorController other;
        EXPECT_EQ(gMonitorView, &other);
    }
    EXPECT_EQ(gMonitorView, nullptr);
}

TEST_F(MonitorTest, APassAnswersEveryRequestOfTheFolder) {
    StoreSite();
    monitor.Form_Load();
    // Answers are named in lower case: A.req is answered as a.req.2, and the archive check allows
    // either case of the archive folder's name.
    Put(Zeldist("A.req"), Request("Estimate"));
    Put(Zeldist("b.req"), Request(""));
    // Only .req files are requests; notes.txt stays where it is.
    Put(Zeldist("notes.txt"), "not a request");
    // Progress written before the pass is cleared by it: both boxes read empty afterwards.
    monitor.SetProgress("3", "9");
    monitor.Timer1_Timer();
    EXPECT_TRUE(Exists(Zeldist("a.req.2")));
    EXPECT_TRUE(Exists(Zeldist("b.req.2")));
    EXPECT_FALSE(Exists(Zeldist("A.req")));
    EXPECT_FALSE(Exists(Zeldist("b.req")));
    EXPECT_TRUE(Exists("HOST/DadAri/zelarchive/a.req") || Exists("HOST/DadAri/ZelArchive/a.req"));
    EXPECT_TRUE(Exists(Zeldist("notes.txt")));
    EXPECT_EQ(monitor.txtCntr(), "");
    EXPECT_EQ(monitor.txtCount(), "");
    // A pass that answered a request writes its start and end times.
    EXPECT_NE(monitor.txtStartTime(), "");
    EXPECT_NE(monitor.txtEndTime(), "");
}

// Two requests whose names differ only in case would be answered into one file: one is
// answered per pass, and the other waits until that answer has been taken away.
TEST_F(MonitorTest, RequestsOfTheSameNameInAnotherCaseAreAnsweredOneAtATime) {
    StoreSite();
    monitor.Form_Load();
    // Both names lower-case to r1.req, so one pass answers only one of them into r1.req.2.
    Put(Zeldist("R1.REQ"), Request("Upper"));
    Put(Zeldist("r1.req"), Request("lower"));
    monitor.Timer1_Timer();
    ASSERT_TRUE(Exists(Zeldist("r1.req.2")));
    // The answer's first error message holds the DocType, Upper or lower, which tells which
    // request went first and so which one waits.
    const std::string first = platform::GetProfileString("ERRORINFO", "ErrorMsg1", "", 200,
                                                         "\\\\HOST\\DadAri\\zeldist\\r1.req.2");
    const std::string waiting = first.find("Upper") != std::string::npos ? "r1.req" : "R1.REQ";
    EXPECT_TRUE(Exists(Zeldist(waiting)));
    EXPECT_EQ(Exists(Zeldist("R1.REQ")) + Exists(Zeldist("r1.req")), 1);

    monitor.Timer1_Timer();  // the answer is still there: the other one waits
    EXPECT_TRUE(Exists(Zeldist(waiting)));
    EXPECT_EQ(platform::GetProfileString("ERRORINFO", "ErrorMsg1", "", 200,
                                         "\\\\HOST\\DadAri\\zeldist\\r1.req.2"),
              first);

    fs::remove(Native(Zeldist("r1.req.2")));  // collected
    // With the answer gone the waiting request is answered, and the new r1.req.2 differs from the
    // first one.
    monitor.Timer1_Timer();
    EXPECT_FALSE(Exists(Zeldist(waiting)));
    const std::string second = platform::GetProfileString("ERRORINFO", "ErrorMsg1", "", 200,
                                                          "\\\\HOST\\DadAri\\zeldist\\r1.req.2");
    EXPECT_NE(second, first);
    EXPECT_NE(second, "");
}

// Names that could not exist on Windows, symbolic links and other non-regular files are not
// requests: they are left as they are, and nothing outside the request folder is touched.
TEST_F(MonitorTest, HostileNamesAndLinksInTheRequestFolderAreLeftAlone) {
    StoreSite();
    monitor.Form_Load();
    // Files beside the request folder that a name holding "..\\" would reach if it were taken as a
    // path; they must stay as they are.
    Put("HOST/DadAri/victim.req", "[ZELINFO]\r\nDocType=QUERY\r\n");
    Put("HOST/DadAri/victim.log", "unrelated");
    // Backslash is an ordinary character on this system, so this is one file named
    // "..\\victim.req" inside the request folder.
    Put(Zeldist("..\\victim.req"), Request("Estimate"));
    Put(Zeldist("a:b.req"), Request("Estimate"));
    Put(Zeldist("tab\t.req"), Request("Estimate"));
    Put("outside/secret.txt", "[ZELINFO]\r\nDocType=QUERY\r\n");
    // A link named .req pointing outside the folder, and a FIFO named .req: neither is a regular
    // file, so neither is read or archived; opening a FIFO for reading would block the pass.
    fs::create_symlink(Native("outside/secret.txt"), Native(Zeldist("link.req")));
    ASSERT_EQ(::mkfifo(Native(Zeldist("pipe.req")).c_str(), 0600), 0);
    Put(Zeldist("fine.req"), Request("Estimate"));
    monitor.Timer1_Timer();

    EXPECT_TRUE(Exists(Zeldist("fine.req.2")));
    std::vector<std::string> left;
    // The claims file the pass made in the folder is left out of the listing.
    for (const auto& e : fs::directory_iterator(Native(Zeldist())))
        if (e.path().filename() != platform::FileClaim::kClaimsFile)
            left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    // Only fine.req was answered and removed; every other name is still there unchanged.
    EXPECT_EQ(left, (std::vector<std::string>{"..\\victim.req", "a:b.req", "fine.req.2", "link.req",
                                              "pipe.req", "tab\t.req"}));
    EXPECT_TRUE(Exists("HOST/DadAri/victim.req"));
    EXPECT_TRUE(Exists("HOST/DadAri/victim.log"));
    EXPECT_FALSE(Exists("HOST/DadAri/victim.req.2"));
    EXPECT_EQ(env.dir().Read("unc/outside/secret.txt"), "[ZELINFO]\r\nDocType=QUERY\r\n");
    EXPECT_FALSE(Exists("HOST/DadAri/ZelArchive/link.req"));
}

TEST(RequestNames, OnlyNamesWindowsCouldHoldAreRequests) {
    // The rule the pass uses to pick request names: separators, a drive colon, wildcard, quote and
    // redirection characters, control characters 1 to 31 and 127, and the empty name are refused.
    EXPECT_TRUE(IsWindowsFileName("12345.req"));
    EXPECT_TRUE(IsWindowsFileName("a b.c.req"));
    for (const std::string bad :
         {"..\\v.req", "a/b.req", "c:x.req", "*.req", "?.req", "q\".req", "<.req", ">.req", "|.req",
          "\x01.req", "\x1f.req", "\x7f.req", ""})
        EXPECT_FALSE(IsWindowsFileName(bad)) << bad;
}

TEST_F(MonitorTest, PauseInTheConnectionErrorWindowLeavesTheRequestUntouched) {
    StoreSite();
    monitor.Form_Load();
    // StartMonitoring starts the timer directly, without the counter check of btnStart_Click.
    monitor.StartMonitoring();
    ASSERT_TRUE(monitor.Timer1().isActive());
    Put(Zeldist("order.req"), Request("Estimate"));
    std::string before = env.dir().Read("unc/" + Zeldist("order.req"));
    // The bumped counter would show 5 after a refresh; the empty box afterwards shows the paused
    // pass skipped the statistics.
    BumpStatistic("Item1-1", 5);
    HideDataFolder();

    bool secondPassRan = false;
    // 150 ms in, the pass sits in the connection-error window's nested loop: a Timer1_Timer call
    // made there must return at once, seen as the same window still being current.
    Soon(150, [&] {
        ASSERT_NE(ErrorController::Current(), nullptr);
        EXPECT_TRUE(monitor.IsPassRunning());
        // A tick that falls due now does not start a second pass.
        ErrorController* window = ErrorController::Current();
        monitor.Timer1_Timer();
        secondPassRan = ErrorController::Current() != window;
        QWidget* w = VisibleTopLevel("frmError");
        ASSERT_NE(w, nullptr);
        // Pause is pressed on the window's own button, as a user would press it.
        w->findChild<QPushButton*>("btnPause")->click();
    });
    monitor.Timer1_Timer();
    EXPECT_FALSE(secondPassRan);
    EXPECT_FALSE(monitor.Timer1().isActive());
    EXPECT_TRUE(monitor.btnStartEnabled());
    // The request keeps its bytes, and no answer, partial answer or log was written for it.
    EXPECT_EQ(env.dir().Read("unc/" + Zeldist("order.req")), before);
    EXPECT_FALSE(Exists(Zeldist("order.req.2")));
    EXPECT_FALSE(Exists(Zeldist("order.req.a")));
    EXPECT_FALSE(Exists(Zeldist("order.log")));
    EXPECT_EQ(monitor.txtItem(1, 1), "");  // the statistics were not refreshed
}

TEST_F(MonitorTest, WhenTheShareComesBackThePassGoesOnWithTheSameRequest) {
    StoreSite();
    monitor.Form_Load();
    Put(Zeldist("q1.req"), Request("Estimate"));
    // With the data folder away the connection-error window opens while q1.req is still there;
    // bringing the folder back lets the window's retry succeed and the same pass answer it.
    HideDataFolder();
    bool waited = false;
    Soon(250, [&] {
        waited = ErrorController::Current() != nullptr && Exists(Zeldist("q1.req"));
        BringBackDataFolder();
    });
    monitor.Timer1_Timer();
    EXPECT_TRUE(waited);
    EXPECT_TRUE(Exists(Zeldist("q1.req.2")));
    EXPECT_FALSE(Exists(Zeldist("q1.req")));
    // Recovering without Pause leaves no pause request behind.
    EXPECT_FALSE(gState.gPauseRequested);
}

TEST_F(MonitorTest, ARequestTakenAwayWhileTheShareWasAwayIsNotAnswered) {
    StoreSite();
    monitor.Form_Load();
    // For this scope an end of the program throws instead of exiting, so an unwanted end fails the
    // test.
    platform::ScopedEndProgramThrows ends;
    Put(Zeldist("gone.req"), Request("QUERY"));
    HideDataFolder();
    // The request is removed while the window waits: after the retry the pass finds it gone and
    // writes nothing for it, without a box.
    Soon(250, [&] {
        fs::remove(Native(Zeldist("gone.req")));  // another party took it meanwhile
        BringBackDataFolder();
    });
    monitor.Timer1_Timer();
    EXPECT_FALSE(Exists(Zeldist("gone.req.2")));
    EXPECT_FALSE(Exists(Zeldist("gone.req.1")));
    EXPECT_FALSE(Exists(Zeldist("gone.log")));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Another instance working on the same folder holds the request it answers; this one passes
// it over, answers the rest and takes it up once it is free again.
TEST_F(MonitorTest, ARequestAnotherInstanceHoldsIsPassedOver) {
    StoreSite();
    monitor.Form_Load();
    platform::ScopedEndProgramThrows ends;
    Put(Zeldist("held.req"), Request("Estimate"));
    Put(Zeldist("free.req"), Request("Estimate"));
    // The test holds held.req through its own FileClaim as another instance would; Claimed()
    // confirms it has the claim before the pass runs.
    auto other = std::make_unique<platform::FileClaim>("\\\\HOST\\DadAri\\zeldist\\held.req");
    ASSERT_TRUE(other->Claimed());
    monitor.Timer1_Timer();
    EXPECT_TRUE(Exists(Zeldist("free.req.2")));
    EXPECT_TRUE(Exists(Zeldist("held.req")));
    EXPECT_FALSE(Exists(Zeldist("held.req.2")));
    EXPECT_FALSE(Exists(Zeldist("held.log")));
    EXPECT_THAT(BoxTexts(), IsEmpty());

    // Releasing the claim frees the request for the next pass.
    other.reset();
    monitor.Timer1_Timer();
    EXPECT_TRUE(Exists(Zeldist("held.req.2")));
    EXPECT_FALSE(Exists(Zeldist("held.req")));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// A share that cannot lock: requests are still answered, as by a single instance, and the user
// is told once, on the error stream and in the window, that a second instance would answer
// them again.
TEST_F(MonitorTest, RequestsThatCannotBeClaimedAreAnsweredAndThatIsToldOnce) {
    StoreSite();
    monitor.Form_Load();
    platform::ScopedEndProgramThrows ends;
    // Locks report as unsupported in this scope: claims cannot be taken, and the requests are
    // answered without them.
    const platform::ScopedLocksUnsupported noLocksHere;
    Put(Zeldist("a.req"), Request("Estimate"));
    Put(Zeldist("b.req"), Request("Estimate"));
    const platform::testing::CapturedErrorStream said;
    monitor.Timer1_Timer();
    Put(Zeldist("c.req"), Request("Estimate"));
    // Two passes and a third request, yet the captured stream holds the notice exactly once.
    monitor.Timer1_Timer();

    for (const char* name : {"a.req.2", "b.req.2", "c.req.2"}) EXPECT_TRUE(Exists(Zeldist(name)));
    EXPECT_THAT(monitor.Notice(),
                ::testing::HasSubstr("\\\\HOST\\DadAri\\zeldist cannot be claimed"));
    EXPECT_EQ(said.Text(), monitor.Notice() + "\n");
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// A claims file this instance cannot use (here a folder planted under its name): no request is
// answered without its claim; they wait, the program goes on, and what is wrong is told on the
// error stream and at the foot of the window. Once the plant is gone they are answered.
TEST_F(MonitorTest, AClaimsFileThisInstanceCannotUseHoldsTheRequestsAndIsTold) {
    StoreSite();
    monitor.Form_Load();
    platform::ScopedEndProgramThrows ends;
    const std::string claims = "unc/" + Zeldist(platform::FileClaim::kClaimsFile);
    // A folder where the claims file belongs: claiming fails for another reason than unsupported
    // locks, and the requests wait instead of being answered.
    env.dir().MakeDirs(claims);
    Put(Zeldist("a.req"), Request("Estimate"));
    const platform::testing::CapturedErrorStream said;
    monitor.Timer1_Timer();
    // Two passes, yet the notice is said once on the stream.
    monitor.Timer1_Timer();
    EXPECT_FALSE(Exists(Zeldist("a.req.2")));
    EXPECT_TRUE(Exists(Zeldist("a.req")));
    EXPECT_THAT(monitor.Notice(), ::testing::HasSubstr(".zel-claims (Is a directory): it is a "
                                                       "folder. Remove it"));
    EXPECT_EQ(said.Text(), monitor.Notice() + "\n");

    // With the folder gone the claims file can be made, and the next pass answers a.req.
    std::filesystem::remove(env.dir().path() + "/" + claims);
    monitor.Timer1_Timer();
    EXPECT_TRUE(Exists(Zeldist("a.req.2")));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

// Any user who may read the folder may lock the whole claims file: that lock is no claim, and
// the requests are answered all the same; what happened is told.
TEST_F(MonitorTest, ALockOverTheWholeClaimsFileStopsNoRequest) {
    StoreSite();
    monitor.Form_Load();
    platform::ScopedEndProgramThrows ends;
    Put(Zeldist("a.req"), Request("Estimate"));
    monitor.Timer1_Timer();  // the claims file is made
    ASSERT_TRUE(Exists(Zeldist("a.req.2")));
    const std::string claims =
        env.dir().path() + "/unc/" + Zeldist(platform::FileClaim::kClaimsFile);
    // Another descriptor takes an open-file-description read lock over the whole file (start 0 and
    // length 0 cover it all); the pass must still answer b and c and tell of the lock.
    const int locker = ::open(claims.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locker, 0);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(locker, F_OFD_SETLK, &whole), 0);
    Put(Zeldist("b.req"), Request("Estimate"));
    Put(Zeldist("c.req"), Request("Estimate"));
    const platform::testing::CapturedErrorStream said;
    monitor.Timer1_Timer();
    ::close(locker);
    EXPECT_TRUE(Exists(Zeldist("b.req.2")));
    EXPECT_TRUE(Exists(Zeldist("c.req.2")));
    EXPECT_THAT(said.Text(), ::testing::HasSubstr("Another program holds a lock on " + claims));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(MonitorTest, ResetDeletesEveryCounter) {
    StoreSite();
    monitor.Form_Load();
    BumpStatistic("Item1-1", 3);
    BumpStatistic("Item2-6", 1);
    // Reset deletes the statistics counters but not the settings section, and a second Reset with
    // nothing left shows no box.
    monitor.btnReset_Click();
    EXPECT_EQ(platform::GetSetting(kSettingsApp, kStatisticsSection, "Item1-1", "<none>"),
              "<none>");
    EXPECT_EQ(Stored("Host"), "HOST");  // the parent section stays
    monitor.btnReset_Click();           // nothing to delete is no error
    // After a pass every box of row 1 reads 0.
    monitor.Timer1_Timer();
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(monitor.txtItem(1, k), "0");
}

TEST_F(MonitorTest, EditedServerIsStoredButPollingKeepsTheStartUpHost) {
    StoreSite();
    monitor.Form_Load();
    // A second host with its own data and request folders, made so the edited path exists; Start
    // stores OTHER and 2, but the pass still polls the host taken at start-up.
    env.dir().MakeDirs("unc/OTHER/QMRLINK/QMR2");
    env.dir().MakeDirs("unc/OTHER/DadAri/zeldist");
    Put("OTHER/DadAri/zeldist/x.req", Request("Estimate"));
    Put(Zeldist("y.req"), Request("Estimate"));
    monitor.SetServerText("OTHER");
    monitor.SetDirectoryText("2");
    monitor.btnStart_Click();
    EXPECT_TRUE(monitor.Timer1().isActive());
    EXPECT_EQ(Stored("Host"), "OTHER");
    EXPECT_EQ(Stored("Directory"), "2");
    monitor.Timer1_Timer();
    EXPECT_TRUE(Exists(Zeldist("y.req.2")));
    // x.req on OTHER is untouched: only the start-up host's request folder was polled.
    EXPECT_TRUE(Exists("OTHER/DadAri/zeldist/x.req"));
}

TEST_F(MonitorTest, CharacterFilters) {
    // The server filter upper-cases letters and keeps dots and backspace, dropping "-" and
    // backslash as 0; the directory filter keeps digits and dots and drops letters and "-".
    EXPECT_EQ(MonitorController::txtServer_KeyPress('a'), 'A');
    EXPECT_EQ(MonitorController::txtServer_KeyPress('-'), 0);
    EXPECT_EQ(MonitorController::txtServer_KeyPress('.'), '.');
    EXPECT_EQ(MonitorController::txtServer_KeyPress('\b'), '\b');
    EXPECT_EQ(MonitorController::txtServer_KeyPress('\\'), 0);
    EXPECT_EQ(MonitorController::txtDirectory_KeyPress('7'), '7');
    EXPECT_EQ(MonitorController::txtDirectory_KeyPress('.'), '.');
    EXPECT_EQ(MonitorController::txtDirectory_KeyPress('a'), 0);
    EXPECT_EQ(MonitorController::txtDirectory_KeyPress('-'), 0);

    frmMonitor window(monitor);
    auto* server = window.findChild<QLineEdit*>("txtServer");
    // Key events sent to the widget's text box go through the same filter: "ab-1." becomes "AB1."
    // both in the box and in the controller.
    for (char c : std::string("ab-1.")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(server, &press);
    }
    EXPECT_EQ(server->text(), "AB1.");
    EXPECT_EQ(monitor.txtServer(), "AB1.");
}

TEST_F(MonitorTest, WindowShowsTheControlsAndFieldsReachTheRequestProcessing) {
    StoreSite();
    frmMonitor window(monitor);
    monitor.Form_Load();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), "Dulvan  Revision 3.7.12");
    EXPECT_EQ(window.findChild<QListWidget*>("List1")->count(), 6);
    EXPECT_EQ(window.findChild<QPushButton*>("btnReset")->toolTip(), " Clear All Statistics ");
    EXPECT_EQ(window.findChild<QLineEdit*>("txtItem3_0")->text(), "Order Queries ");
    // The request processing's free functions reach this controller through the registered view:
    // the directory text is read and the progress boxes are written.
    EXPECT_EQ(MonitorDirectoryText(), "1");
    SetMonitorProgress("2", "5");
    EXPECT_EQ(window.findChild<QLineEdit*>("txtCntr")->text(), "2");
    EXPECT_EQ(window.findChild<QLineEdit*>("txtCount")->text(), "5");

    // Without a notification area the close box ends the program instead of hiding it.
    platform::ScopedEndProgramThrows ends;
    // Without a tray icon Exit ends the program, which throws here; with one, nothing is checked.
    if (!window.HasTrayIcon()) {
        EXPECT_THROW(monitor.mPopExit_Click(), platform::ProgramEnded);
    }
}

TEST_F(MonitorTest, NotesBesideTheProgramBecomeTheQueryNotes) {
    StoreSite();
    monitor.Form_Load();
    // No notes file lies beside the usual program folder, so no query notes are set.
    EXPECT_FALSE(gState.gQueryNotes.has_value());

    // Beside a program folder of this test's own: the test binary's folder is every test's.
    const fs::path folder = Native("program");
    fs::create_directories(folder);
    // For this scope the program folder is the test's own, so the notes file reaches no other
    // test.
    const platform::ScopedProgramFolder programFolder(platform::WindowsPath(folder.string()));
    {
        std::ofstream out(folder / "QueryNotes.txt", std::ios::binary);
        // CRLF lines with a blank one between: the notes keep the two lines with text, in order,
        // without the blank.
        out << "PRICES IN USD\r\n\r\nCALL 555-0100 FOR FREIGHT\r\n";
    }
    // Dropping the engine objects makes the second Form_Load run its whole start-up, reading the
    // notes file.
    DropEngine();
    MonitorController second;
    second.Form_Load();
    ASSERT_TRUE(gState.gQueryNotes.has_value());
    EXPECT_THAT(*gState.gQueryNotes, ElementsAre("PRICES IN USD", "CALL 555-0100 FOR FREIGHT"));
}

TEST_F(MonitorTest, MissingEngineShowsTheMessageAndTheLoadGoesOn) {
    StoreSite("1");
    // Without ttymap the engine objects cannot be made: one box and no start, yet the window is
    // still shown and the host taken.
    fs::remove(Native("HOST/QMRLINK/ttymap"));
    bool shown = false;
    QObject::connect(&monitor, &MonitorController::showWindow, [&] { shown = true; });
    monitor.Form_Load();
    EXPECT_THAT(BoxTexts(), ElementsAre("Error... could not initialize cBusinessBasic. "));
    EXPECT_FALSE(monitor.Timer1().isActive());
    EXPECT_TRUE(shown);
    EXPECT_EQ(gState.gHost, "HOST");
    // Start without an engine object says so instead of failing.
    boxes.clear();
    monitor.SetServerText("HOST");
    monitor.SetDirectoryText("1");
    // StartMonitoring without engine objects shows one box and leaves the timer stopped.
    monitor.StartMonitoring();
    EXPECT_FALSE(monitor.Timer1().isActive());
    EXPECT_EQ(boxes.size(), 1u);
}

// At boot the share is often mounted after the session starts: once it answers, the program is
// where it would have been with the share there, without anybody pressing anything.
TEST_F(MonitorTest, AShareThatAnswersLateIsMonitoredOnceItAnswersWithAutoStart) {
    StoreSite("1");
    Store("Interval", "0");
    // The whole host away at Form_Load: the three late-share boxes come, and the texts are still
    // filled from the stored settings.
    HideHost();
    monitor.Form_Load();
    EXPECT_EQ(BoxTexts(), LateShareBoxes());
    EXPECT_EQ(monitor.txtServer(), "HOST");
    EXPECT_EQ(monitor.txtDirectory(), "1");
    EXPECT_FALSE(monitor.Timer1().isActive());

    BringBackHost();
    // What an earlier run of this program left half-written in the request folder goes too.
    const pid_t ended = EndedProcess();
    fs::create_directories(Native("HOST/DadAri/zeldist"));
    const std::string leftover = Native("HOST/DadAri/zeldist/x.req.1") + OwnLeftoverTail(ended);
    std::ofstream(leftover) << "[half";
    // The share watch's timer finds the host back and, Auto-Start being 1, starts monitoring by
    // itself.
    ASSERT_TRUE(WaitFor([&] { return monitor.Timer1().isActive(); }));
    EXPECT_EQ(gState.gFile0Block1.substr(150, 22), "SAMPLE DISTRIBUTING CO");
    for (const char* folder : {"zeldist", "ZelArchive", "zeltest"})
        EXPECT_TRUE(fs::is_directory(Native("HOST/DadAri/") + folder)) << folder;
    EXPECT_FALSE(fs::exists(leftover));
    Put(Zeldist("late.req"), Request("Estimate"));
    EXPECT_TRUE(WaitFor([&] { return Exists(Zeldist("late.req.2")); }));
    EXPECT_NE(engine::Engine().DataEngine, nullptr);
    // No box beyond the load's three: the late start shows nothing more.
    EXPECT_EQ(BoxTexts(), LateShareBoxes());
}

// The request share is mounted on its own, and may come later than the business share or anew
// while the program runs: its folders are made and cleaned once it answers, as at start-up.
TEST_F(MonitorTest, ARequestShareThatAnswersLateOrAnewGetsItsFolders) {
    StoreSite("1");
    Store("Interval", "0");
    // Only the request share is away; the business share is there, so monitoring starts at once.
    fs::remove_all(Native("HOST/DadAri"));
    monitor.Form_Load();
    ASSERT_TRUE(monitor.Timer1().isActive());

    // It comes holding the request folder, a request and what an earlier run of this program
    // left half-written, but no archive or test folder.
    const pid_t ended = EndedProcess();
    const std::string leftover = Native("HOST/DadAri/zeldist/x.req.1") + OwnLeftoverTail(ended);
    fs::create_directories(Native("HOST/DadAri/zeldist"));
    std::ofstream(leftover) << "[half";
    Put(Zeldist("late.req"), Request("Estimate"));
    ASSERT_TRUE(WaitFor([&] { return Exists(Zeldist("late.req.2")); }));
    EXPECT_FALSE(fs::exists(leftover));
    for (const char* folder : {"ZelArchive", "zeltest"})
        EXPECT_TRUE(fs::is_directory(Native("HOST/DadAri/") + folder)) << folder;

    // Mounted anew, empty.
    fs::remove_all(Native("HOST/DadAri"));
    fs::create_directories(Native("HOST/DadAri"));
    ASSERT_TRUE(WaitFor([&] { return fs::is_directory(Native("HOST/DadAri/zeltest")); }));
    for (const char* folder : {"zeldist", "ZelArchive"})
        EXPECT_TRUE(fs::is_directory(Native("HOST/DadAri/") + folder)) << folder;
    Put(Zeldist("anew.req"), Request("Estimate"));
    EXPECT_TRUE(WaitFor([&] { return Exists(Zeldist("anew.req.2")); }));
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(MonitorTest, StartOnceALateShareAnswersMakesTheEngineObjectsInsteadOfFailing) {
    StoreSite();
    // The host comes back after a load without Auto-Start, so nothing starts by itself; Start must
    // then make the engine objects rather than report them missing.
    HideHost();
    monitor.Form_Load();
    BringBackHost();
    boxes.clear();
    // Pauses the connection-error window should it come up; goes with the test.
    bool connectionWindow = false;
    // A one-shot timer that would pause a connection-error window; being a local, it goes when the
    // test ends.
    QTimer pause;
    pause.setSingleShot(true);
    QObject::connect(&pause, &QTimer::timeout, [&] {
        connectionWindow = ErrorController::Current() != nullptr;
        if (connectionWindow) ErrorController::Current()->btnPause_Click();
    });
    pause.start(50);
    monitor.btnStart_Click();
    // No connection-error window came: the share answered and Start made the engine objects.
    EXPECT_FALSE(connectionWindow);
    EXPECT_THAT(BoxTexts(), IsEmpty());
    ASSERT_TRUE(monitor.Timer1().isActive());
    EXPECT_NE(engine::Engine().DataEngine, nullptr);
    Put(Zeldist("late.req"), Request("Estimate"));
    monitor.Timer1_Timer();
    EXPECT_TRUE(Exists(Zeldist("late.req.2")));
}

}  // namespace
}  // namespace zel::processor
