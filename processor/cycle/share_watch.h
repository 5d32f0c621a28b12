#pragma once
// What the monitor does about the two shares it needs, without any window: the start-up on the
// request share \\HOST\DadAri (its folders made, this program's leftovers removed, orders whose
// clean-up a crash cut short finished), the start "Auto-Start" asks for, and the wait for a share
// that does not answer. The business share is often mounted after the session starts: once it
// answers the engine objects are made, with the request share's folders, and monitoring starts
// when "Auto-Start" says so. The request share is mounted on its own, may come later or anew
// (and empty) while the program runs: once it answers its folders are made and cleaned as at
// start-up. Nothing is answered while it is missing, so its wait is said on the error stream
// when it begins and when it ends, as the business share's connection-error window says its own.
//
// The window owns the timers and monitoring: the watch asks for them through its hooks, and is
// ticked by the wait's timer while Waiting().
#include <functional>
#include <string>

#include "processor/cycle/monitor_engine.h"

namespace zel::processor {

class ShareWatch {
public:
    struct Hooks {
        // "Auto-Start" is set.
        std::function<bool()> autoStart;
        // Monitoring is on.
        std::function<bool()> monitoring;
        // The pick-ticket counter as the settings hold it now.
        std::function<std::string()> ticketCounter;
        std::function<void()> startMonitoring;
        std::function<void()> stopMonitoring;
        // The wait's ticks are to run (true) or to stop (false); asked again while they run.
        std::function<void(bool)> wait;
    };

    // `engine` is the monitor's own, kept by the window for its FILE0 reads.
    ShareWatch(MonitorEngine& engine, Hooks hooks);

    // \\HOST\DadAri, and its request folder, for the host of this start.
    static std::string RequestShare();
    static std::string RequestFolder();

    // Start-up, first part: the share's folders made (one level each; existing or unreachable is
    // no error), this program's leftovers removed in them and in both settings folders, and
    // monitoring started as "Auto-Start" asks when the engine objects are there (else stopped).
    void Start();
    // Start-up, last part, once the settings' processing flags are read: orders whose clean-up
    // a crash cut short are finished before the first polling pass looks at the folder, and the
    // wait begins when a share is missing.
    void FinishStart();
    // One tick of the wait. Only the wait for the business share starts monitoring: a request
    // share that went away does not undo a Pause.
    void Tick();
    // A polling pass could not list the request folder: when it is not there, it went with its
    // share (mounted anew, or removed by someone), and is made again as start-up makes it, or
    // waited for. One that is there but cannot be opened is no such folder.
    void RequestFolderUnlisted();
    // Makes the engine objects (and the share's folders) the start-up could not make; true when
    // they are there.
    bool CatchUpWithShare();
    // When the business share answers: catches up with it and starts monitoring when
    // "Auto-Start" says so and monitoring is not on already. Nothing when the engine objects are
    // there.
    void StartOnceShareAnswers();

    // The wait runs: the engine objects or the request folder are missing.
    bool Waiting() const;
    // The request share held no request folder when last looked at.
    bool RequestShareAway() const { return requestShareAway_; }

private:
    void MakeShareFolders();
    void RemoveOwnShareLeftovers();
    // What start-up does on the request share: its folders made, this program's leftovers and
    // stale journals cleared.
    void CatchUpWithShareFolders();
    // When the request share answers again after it was found without its request folder; true
    // when the request folder is there.
    bool CatchUpWithRequestShare();
    // Nobody may be there to press Start, but an order must never be handed a number of 0 or
    // below: such a counter is refused as Start refuses it, and monitoring stays stopped.
    void AutoStart();
    // Tells the request share's wait when it began or ended, and asks for the wait's ticks.
    void Settle();

    MonitorEngine& engine_;
    Hooks hooks_;
    bool started_ = false;
    bool requestShareAway_ = false;
    // The error stream was told that the request share is awaited.
    bool toldAway_ = false;
};

}  // namespace zel::processor
