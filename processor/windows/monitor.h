#pragma once
// The monitor window's behaviour (frmMonitor): start-up of the program, the polling timer that
// hands every request document of the request folder to the request processor, Start, Pause,
// Reset, the interval list, the character filters and the statistics grid. The widget
// (monitor_widget.h) mirrors these values, forwards the user's actions and owns the tray icon.
// What the shares need at start-up and while they are missing is the share watch's
// (processor/cycle/share_watch.h); the window runs its wait's timer and monitoring for it.
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "processor/cycle/monitor_engine.h"
#include "processor/cycle/request_claims.h"
#include "processor/cycle/set_aside.h"
#include "processor/cycle/share_watch.h"
#include "processor/monitor_view.h"

namespace zel::processor {

class WindowTiming;

class MonitorController : public QObject, public MonitorView {
    Q_OBJECT

public:
    static constexpr int kIntervalCount = 6;
    static constexpr std::array<int, kIntervalCount> kIntervals = {200, 400, 800, 1000, 2000, 5000};
    static constexpr std::array<const char*, kIntervalCount> kIntervalTexts = {
        "0.2 sec.", "0.4 sec.", "0.8 sec.", "1.0 sec.", "2.0 sec.", "5.0 sec."};
    static constexpr const char* kTrayTip = "Zel Transaction Processor";
    // The order's progress is painted at once at most this often: a person cannot follow more
    // than a few dozen changes a second, and each painting costs more than answering an item.
    static constexpr std::chrono::milliseconds kProgressPaintInterval{40};
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    MonitorController();
    ~MonitorController() override;
    MonitorController(const MonitorController&) = delete;
    MonitorController& operator=(const MonitorController&) = delete;

    // The program's monitor window (the most recently created one), or nullptr.
    static MonitorController* Instance();

    // --- Events ---------------------------------------------------------------------------
    // Start-up of the program (see monitor.cpp for the order of its steps).
    void Form_Load();
    void StartMonitoring();
    void StopMonitoring();
    void btnStart_Click();
    void btnPause_Click();
    void btnSettings_Click();
    void btnReset_Click();
    // One polling pass. A tick that falls due while a pass runs (inside the modal
    // connection-error window, or a message box) is passed over.
    void Timer1_Timer();
    // A tick of the share watch's wait (share_watch.h), while the engine objects or the request
    // folder are missing; passed over inside another handler's box or modal window.
    void ShareWait_Timer();
    // An interval chosen (any index outside 0 to 5 selects the last entry).
    void List1_Click(int index);
    // The auto-start box changed (0 or 1).
    void xStartUp_Click(int value);
    // Character filters: the character a typed one becomes, or 0 when it is dropped.
    static char txtServer_KeyPress(char typed);
    static char txtDirectory_KeyPress(char typed);
    // Texts as the user edits them.
    void SetServerText(const std::string& text);
    void SetDirectoryText(const std::string& text);
    // Removes the tray icon and releases the engine objects.
    void Form_Unload();
    // Tray menu Exit: unload, then end the program.
    void mPopExit_Click();

    // --- Controls -------------------------------------------------------------------------
    const std::string& Caption() const { return caption_; }
    const std::string& txtServer() const { return txtServer_; }
    const std::string& txtDirectory() const { return txtDirectory_; }
    bool txtServerEnabled() const { return inputsEnabled_; }
    bool txtDirectoryEnabled() const { return inputsEnabled_; }
    bool btnStartEnabled() const { return btnStartEnabled_; }
    bool btnPauseEnabled() const { return btnPauseEnabled_; }
    bool btnSettingsEnabled() const { return btnSettingsEnabled_; }
    int xStartUp() const { return xStartUp_; }
    int List1Index() const { return list1Index_; }
    // Row 1 (stock queries) and 2 (orders), box 1 to 6.
    const std::string& txtItem(int row, int box) const { return items_[row - 1][box]; }
    const std::string& txtCntr() const { return txtCntr_; }
    const std::string& txtCount() const { return txtCount_; }
    const std::string& txtStartTime() const { return txtStartTime_; }
    const std::string& txtEndTime() const { return txtEndTime_; }
    // What the window tells beside its controls: that requests cannot be claimed here, or what
    // the request processing told (empty while nothing needs telling).
    const std::string& Notice() const { return notice_; }
    const QTimer& Timer1() const { return timer_; }
    // The share watch's wait: runs while the engine objects or the request folder are missing.
    const QTimer& ShareWait() const { return shareWait_; }
    bool IsPassRunning() const { return passRunning_; }

    // Written by the purchase-order processing while it works through the items.
    void SetProgress(const std::string& item, const std::string& count);
    std::string DirectoryText() const override { return txtDirectory_; }
    void ShowItemCount(const std::string& count) override;
    void ShowItemNumber(const std::string& item) override;
    void ShowNotice(const std::string& text) override;
    // Paints the progress boxes at once when a change of them is still waiting for its painting
    // (the polling pass calls it when a request is done, so the last item's number is on
    // the screen while the next request is looked at).
    void FlushProgress();

signals:
    // Any control value changed; the view mirrors the values.
    void changed();
    // Start-up wants the window shown, then the tray icon added; unload wants it removed.
    void showWindow();
    void addTrayIcon();
    void removeTrayIcon();
    // The window paints its changed boxes at once, without running events.
    void repaintNow();
    // A request was set aside: told without a box, so that nothing waits for a person.
    void notice(const std::string& text);

private:
    // Tests put in their own progress clock.
    friend class WindowTiming;

    void SetStopped();
    // The share watch's wait: its timer runs at the connection-error window's retry period.
    void Wait(bool on);
    // The counter the automatic start checks: the settings window's field once it was loaded,
    // else the stored one.
    static std::string TicketCounter();
    void RefreshStatistics();
    // The error stream, and the window's notice: the rest of the folder is answered meanwhile.
    void TellSetAside(const std::string& text);
    // Said once per run, on the error stream and in the window: requests are answered without
    // a claim, so another instance on the folder could answer them as well.
    std::string RequestFolder() const;
    // The progress boxes changed: painted at once unless they were painted less than
    // kProgressPaintInterval ago, else left to FlushProgress or the event loop.
    void PaintProgress();

    MonitorEngine engine_;
    QTimer timer_;
    QTimer shareWait_;
    ShareWatch watch_;
    bool passRunning_ = false;
    // A handler that may run a nested event loop (a box, a modal window) is running.
    int busy_ = 0;
    // Lower-cased names of requests that wait for the answer of another of the same name.
    std::set<std::string> waitingRequests_;
    // Requests that ended the program at earlier starts, passed over by this one.
    SetAsideRequests setAside_{[this](const std::string& text) { TellSetAside(text); }};
    RequestClaims requestClaims_;
    // Paces the progress painting; empty: the steady clock.
    Clock clock_;
    std::optional<std::chrono::steady_clock::time_point> lastProgressPaint_;
    bool progressPaintPending_ = false;

    std::string caption_;
    std::string txtServer_;
    std::string txtDirectory_;
    bool inputsEnabled_ = true;
    bool btnStartEnabled_ = true;
    bool btnPauseEnabled_ = false;
    bool btnSettingsEnabled_ = true;
    int xStartUp_ = 0;
    int list1Index_ = -1;
    std::array<std::array<std::string, 7>, 2> items_{};
    std::string txtCntr_;
    std::string txtCount_;
    std::string txtStartTime_;
    std::string txtEndTime_;
    std::string notice_;
};

}  // namespace zel::processor
