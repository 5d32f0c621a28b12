/*
 * Tests the shared SettingsController and its frmSettings window: Load reads stored values into
 * the controller's option buttons, check boxes and the global gState, and stores defaults for some
 * keys when nothing is stored. Edits to the fields are written back only by btnClose_Click, while
 * Unload discards them. The ticket counter is shared with other instances through the settings
 * store and a lock, so some tests fork a child process that draws pick ticket numbers from the
 * same store. The widget tests check that the window mirrors the controller and forwards clicks,
 * typing and Close to it.
 */
#include "processor/windows/settings_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <chrono>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/locks.h"
#include "platform/settings.h"
#include "processor/utilities.h"
#include "processor/windows/monitor_test_support.h"
#include "processor/windows/settings_window_widget.h"

namespace zel::processor {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

class SettingsWindowTest : public testing::DulvanSandbox {
protected:
    static std::string Stored(const char* key) {
        return platform::GetSetting(kSettingsApp, kSettingsSection, key, "<none>");
    }
    static void Store(const char* key, const std::string& value) {
        platform::SaveSetting(kSettingsApp, kSettingsSection, key, value);
    }
    // A reference to the process-wide instance, so each test and each forked child works on that
    // one controller.
    SettingsController& settings = SettingsController::Instance();
};

// With an empty store, Load selects QueryQty (QueryResp 2) and ticks Archive and SetupParts,
// storing all three. Logging and SkipDB stay unticked and unstored. The empty counter shows
// yellow.
TEST_F(SettingsWindowTest, NoStoredSettingsGiveTheDefaultsAndStoreThem) {
    gState.gLogging = true;  // an unticked box leaves its flag as it was
    settings.Load();
    EXPECT_TRUE(settings.optQueryQty());
    EXPECT_FALSE(settings.optQOH());
    EXPECT_EQ(gState.gQueryResp, 2);
    EXPECT_EQ(Stored("QueryResp"), "2");
    EXPECT_TRUE(settings.chkArchive());
    EXPECT_TRUE(settings.chkSetupUnknown());
    EXPECT_TRUE(gState.gArchive);
    EXPECT_TRUE(gState.gSetupParts);
    EXPECT_EQ(Stored("Archive"), "1");
    EXPECT_EQ(Stored("SetupParts"), "1");
    EXPECT_FALSE(settings.chkLogging());
    EXPECT_FALSE(settings.chkSkipDB());
    EXPECT_TRUE(gState.gLogging);
    EXPECT_EQ(Stored("Logging"), "<none>");
    EXPECT_EQ(Stored("SkipDB"), "<none>");
    EXPECT_EQ(settings.TicketCounter(), "");
    EXPECT_EQ(settings.TicketCounterBackColor(), SettingsController::kYellow);
    EXPECT_THAT(BoxTexts(), IsEmpty());
}

TEST_F(SettingsWindowTest, StoredValuesSelectAndTickAsTheyRead) {
    // QueryResp 3 matches neither option button, yet gQueryResp still takes 3.
    Store("QueryResp", "3");
    // A stored "yes" ticks SkipDB, and Load writes it back as "1".
    Store("SkipDB", "yes");
    Store("Logging", "1");
    Store("Archive", "0");
    Store("SetupParts", "0");
    Store("EmergencyMessage", "CALL FIRST");
    Store("PickTicketCounter", "12");
    settings.Load();
    EXPECT_FALSE(settings.optQOH());
    EXPECT_FALSE(settings.optQueryQty());
    EXPECT_EQ(gState.gQueryResp, 3);
    EXPECT_TRUE(settings.chkSkipDB());
    EXPECT_EQ(Stored("SkipDB"), "1");
    EXPECT_TRUE(settings.chkLogging());
    EXPECT_TRUE(gState.gLogging);
    EXPECT_FALSE(settings.chkArchive());
    EXPECT_FALSE(gState.gArchive);
    EXPECT_FALSE(gState.gSetupParts);
    EXPECT_EQ(gState.gEmergencyMessage, "CALL FIRST");
    EXPECT_EQ(settings.EmergencyMessage(), "CALL FIRST");
    EXPECT_EQ(settings.TicketCounterBackColor(), SettingsController::kWhite);

    Store("QueryResp", "1");
    // Unload before Load, so the second Load rereads the changed store.
    settings.Unload();
    settings.Load();
    EXPECT_TRUE(settings.optQOH());
    EXPECT_EQ(gState.gQueryResp, 1);
    // A non-numeric QueryResp reads as 0 and selects neither button.
    Store("QueryResp", "garbage");
    settings.Unload();
    settings.Load();
    EXPECT_EQ(gState.gQueryResp, 0);
    EXPECT_FALSE(settings.optQOH() || settings.optQueryQty());
}

TEST_F(SettingsWindowTest, CounterFieldColourFollowsItsNumericValue) {
    settings.Load();
    // "1" is set first so each case is a change from a white field. Zero, negatives, non-numbers
    // and empty all turn it yellow.
    for (const char* yellow : {"0", "-5", "x", ""}) {
        settings.SetTicketCounter("1");
        settings.SetTicketCounter(yellow);
        EXPECT_EQ(settings.TicketCounterBackColor(), SettingsController::kYellow) << yellow;
    }
    settings.SetTicketCounter("12");
    EXPECT_EQ(settings.TicketCounterBackColor(), SettingsController::kWhite);
}

// A non-numeric printer raises one box and one printerFocusRequested signal, but Close stores the
// typed "12a" regardless.
TEST_F(SettingsWindowTest, PrinterMustBeNumericButIsStoredAnyway) {
    settings.Load();
    int focus = 0;
    QObject::connect(&settings, &SettingsController::printerFocusRequested, [&] { ++focus; });
    settings.SetPrinter("12");
    EXPECT_THAT(BoxTexts(), IsEmpty());
    settings.SetPrinter("12a");
    EXPECT_THAT(BoxTexts(), ElementsAre("Must be Numeric!"));
    EXPECT_EQ(focus, 1);
    settings.SetTicketCounter("77");
    settings.SetEmergencyMessage("NO SATURDAY DELIVERY");
    settings.btnClose_Click();
    EXPECT_FALSE(settings.IsLoaded());
    EXPECT_EQ(Stored("PickTicketPrinter"), "12a");
    EXPECT_EQ(Stored("PickTicketCounter"), "77");
    EXPECT_EQ(Stored("EmergencyMessage"), "NO SATURDAY DELIVERY");
    // The message reaches emergency orders only once the window loads again.
    EXPECT_EQ(gState.gEmergencyMessage, "");
    // Close unloaded the window, so EnsureLoaded loads it again and copies the stored message into
    // gState.
    settings.EnsureLoaded();
    EXPECT_EQ(gState.gEmergencyMessage, "NO SATURDAY DELIVERY");
}

// Unload drops the typed "1": the store keeps 40 and a fresh load shows 40.
TEST_F(SettingsWindowTest, UnloadingWithoutCloseKeepsTheStoreAsItWas) {
    Store("PickTicketCounter", "40");
    settings.Load();
    settings.SetTicketCounter("1");
    settings.Unload();
    EXPECT_EQ(Stored("PickTicketCounter"), "40");
    settings.EnsureLoaded();
    EXPECT_EQ(settings.TicketCounter(), "40");
}

// Another instance sharing the store draws numbers while this one's window is loaded. A Close that
// left the counter field alone must not put the counter back; one that changed it stores what the
// user typed, and only under the counter lock.
TEST_F(SettingsWindowTest, CloseStoresTheCounterOnlyWhenTheUserChangedIt) {
    // The child unloads its inherited controller so its draws read the shared store. _exit ends it
    // without exit handlers or static destructors. The lambda returns true only for a normal exit
    // with status 0.
    const auto drawElsewhere = [](int count) {
        pid_t child = ::fork();
        if (child == 0) {
            SettingsController::Instance().Unload();  // its own window, loaded from the store
            for (int i = 0; i < count; ++i) NextPickTicketNumber();
            ::_exit(0);
        }
        int status = -1;
        ::waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    Store("PickTicketCounter", "100");
    settings.Load();
    ASSERT_TRUE(drawElsewhere(3));  // 100, 101, 102
    // The field was never typed in, so Close leaves the 103 that the child's draws left.
    settings.btnClose_Click();
    EXPECT_EQ(Stored("PickTicketCounter"), "103");
    EXPECT_EQ(NextPickTicketNumber(), 103);  // loads the window again

    // Nor is the field moved on by this instance's own draw a change of the user's.
    ASSERT_TRUE(drawElsewhere(2));  // 104, 105
    // This instance's own draw of 103 left the store at 104, and the child's draws took it to 106.
    // Close must keep that value, not write back the field.
    settings.btnClose_Click();
    EXPECT_EQ(Stored("PickTicketCounter"), "106");

    settings.Load();
    // Now a real user change: 500 typed while the child draws 106 and moves the store to 107.
    settings.SetTicketCounter("500");
    ASSERT_TRUE(drawElsewhere(1));
    {
        // The lock file is the settings path plus kCounterLockEnding. Holding it here plays
        // another instance mid-draw.
        platform::ScopedFileLock draw(platform::SettingsFilePath(kSettingsApp) +
                                      kCounterLockEnding);  // another instance's draw under way
        {
            const platform::ScopedLockWait shortWait(std::chrono::milliseconds(1));
            // With a 1 ms lock wait, Close gives up with RuntimeError rather than writing. The
            // store stays 107 until the lock is released, and then Close stores 500.
            EXPECT_THROW(settings.btnClose_Click(), platform::RuntimeError);
        }
        EXPECT_EQ(Stored("PickTicketCounter"), "107");
    }
    settings.btnClose_Click();
    EXPECT_EQ(Stored("PickTicketCounter"), "500");
}

TEST_F(SettingsWindowTest, WidgetMirrorsTheControlsAndForwardsTheUser) {
    Store("PickTicketCounter", "5");
    settings.Load();
    frmSettings window(settings);
    window.show();
    auto* counter = window.findChild<QLineEdit*>("TicketCounter");
    auto* archive = window.findChild<QCheckBox*>("chkArchive");
    auto* logging = window.findChild<QCheckBox*>("chkLogging");
    auto* qoh = window.findChild<QRadioButton*>("optQOH");
    auto* message = window.findChild<QPlainTextEdit*>("EmergencyMessage");
    ASSERT_TRUE(counter && archive && logging && qoh && message);
    EXPECT_EQ(window.windowTitle(), "Default Settings");
    EXPECT_EQ(counter->text(), "5");
    EXPECT_TRUE(archive->isChecked());
    EXPECT_EQ(archive->toolTip(),
              "Keep copys of all transactions in the zelarchive folder.  This will require "
              "periodic removal.");

    // A click stores at once, with no Close needed.
    logging->click();
    EXPECT_TRUE(gState.gLogging);
    EXPECT_EQ(Stored("Logging"), "1");
    // Choosing QOH stores QueryResp 1 and clears the other option button.
    qoh->click();
    EXPECT_EQ(Stored("QueryResp"), "1");
    EXPECT_FALSE(window.findChild<QRadioButton*>("optQueryQty")->isChecked());

    // Typed characters become capitals.
    message->setFocus();
    // Each event carries a lowercase letter as its text, and the key code is Key_A plus the
    // letter's offset. The controller receives the text as capitals.
    for (char c : std::string("abc")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (c - 'a'), Qt::NoModifier, QString(QChar(c)));
        QApplication::sendEvent(message, &press);
    }
    EXPECT_EQ(settings.EmergencyMessage(), "ABC");

    // Typing "0" reaches the controller and turns the field's base colour pure yellow.
    counter->setText("0");
    EXPECT_EQ(settings.TicketCounter(), "0");
    EXPECT_EQ(counter->palette().color(QPalette::Base), QColor(255, 255, 0));

    window.findChild<QPushButton*>("btnClose")->click();
    EXPECT_FALSE(settings.IsLoaded());
    EXPECT_EQ(Stored("EmergencyMessage"), "ABC");
}

TEST_F(SettingsWindowTest, ShowModalRunsUntilTheWindowIsClosed) {
    bool sawWindow = false;
    // Scheduled through testing::Soon while ShowModal runs. It finds the visible top-level window
    // by object name, types 300 and clicks Close, and that click must end ShowModal and store 300.
    testing::Soon(50, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "frmSettings" && w->isVisible()) {
                sawWindow = true;
                w->findChild<QLineEdit*>("TicketCounter")->setText("300");
                w->findChild<QPushButton*>("btnClose")->click();
            }
    });
    settings.ShowModal();
    EXPECT_TRUE(sawWindow);
    EXPECT_FALSE(settings.IsLoaded());
    EXPECT_EQ(Stored("PickTicketCounter"), "300");
}

}  // namespace
}  // namespace zel::processor
