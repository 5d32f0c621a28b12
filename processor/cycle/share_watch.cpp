#include "processor/cycle/share_watch.h"

#include <QDateTime>
#include <exception>
#include <utility>

#include "platform/convert.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/seams.h"
#include "platform/settings.h"
#include "processor/answers/order_journal.h"
#include "processor/globals.h"
#include "processor/request_documents.h"
#include "processor/utilities.h"

namespace zel::processor {
namespace {

// The folders of this program on the request share: requests, archive, test copies of the logs.
constexpr const char* kShareFolders[] = {kRequestFolderName, kArchiveFolderName, kTestFolderName};

std::string ShareFolder(const char* name) { return ShareWatch::RequestShare() + "\\" + name; }

// Steps on the shares are skipped when they fail.
template <class Step>
void Skippable(Step step) {
    try {
        step();
    } catch (const std::exception&) {
        // The program must come up even so; the polling and the wait meet the cause again.
    }
}

// One line on the error stream, ending with when it happened as the connection-error window's
// lines do: a site nobody watches says there why it answers nothing.
void Tell(const std::string& text) {
    const QDateTime now = QDateTime::currentDateTime();
    const std::string when = now.date().toString("M/d/yyyy").toStdString() + " " +
                             now.time().toString("h:mm:ss AP").toStdString();
    platform::UnattendedBox(
        {text + " (" + when + ")", "", platform::MsgButtons::Ok, platform::MsgIcon::Warning});
}

}  // namespace

ShareWatch::ShareWatch(MonitorEngine& engine, Hooks hooks)
    : engine_(engine), hooks_(std::move(hooks)) {}

std::string ShareWatch::RequestShare() { return "\\\\" + gState.gHost + "\\DadAri"; }

std::string ShareWatch::RequestFolder() { return ShareFolder(kRequestFolderName); }

void ShareWatch::Start() {
    MakeShareFolders();
    // Temporary files this program left on this host when it was ended mid-write; another
    // writer's (the agent's, possibly from another machine) are never touched. Both settings
    // stores (ours and the business workstation's, written back at start-up) are replaced the
    // same way, so their folders are cleaned too.
    RemoveOwnShareLeftovers();
    Skippable([] {
        for (const char* app : {kSettingsApp, kCorvelApp})
            platform::RemoveOwnLeftovers(platform::FolderPart(platform::SettingsFilePath(app)));
    });
    requestShareAway_ = !FolderAnswers(RequestFolder());
    // Without the engine objects monitoring waits for the business share.
    Skippable([this] {
        if (hooks_.autoStart() && engine_.Ready())
            AutoStart();
        else
            hooks_.stopMonitoring();
    });
}

void ShareWatch::FinishStart() {
    Skippable([] { DiscardStaleJournals(RequestFolder()); });
    started_ = true;
    Settle();
}

void ShareWatch::Tick() {
    StartOnceShareAnswers();
    CatchUpWithRequestShare();
    Settle();
}

void ShareWatch::RequestFolderUnlisted() {
    if (requestShareAway_ || FolderAnswers(RequestFolder())) return;
    requestShareAway_ = true;
    CatchUpWithRequestShare();
    Settle();
}

bool ShareWatch::CatchUpWithShare() {
    if (engine_.Ready()) return true;
    if (!engine_.CreateMissing()) return false;
    CatchUpWithShareFolders();
    Settle();
    return true;
}

void ShareWatch::StartOnceShareAnswers() {
    if (engine_.Ready()) return;
    if (MonitorEngine::ShareAnswers() && CatchUpWithShare() && hooks_.autoStart() &&
        !hooks_.monitoring())
        AutoStart();
}

bool ShareWatch::Waiting() const { return started_ && (!engine_.Ready() || requestShareAway_); }

void ShareWatch::MakeShareFolders() {
    for (const char* name : kShareFolders)
        Skippable([name] { platform::MakeDirectory(ShareFolder(name)); });
}

void ShareWatch::RemoveOwnShareLeftovers() {
    Skippable([] {
        for (const char* name : kShareFolders) platform::RemoveOwnLeftovers(ShareFolder(name));
    });
}

void ShareWatch::CatchUpWithShareFolders() {
    MakeShareFolders();
    // The share was not there when start-up cleaned it.
    RemoveOwnShareLeftovers();
    Skippable([] { DiscardStaleJournals(RequestFolder()); });
    requestShareAway_ = !FolderAnswers(RequestFolder());
}

bool ShareWatch::CatchUpWithRequestShare() {
    if (!requestShareAway_) return true;
    if (!FolderAnswers(RequestShare())) return false;
    CatchUpWithShareFolders();
    return !requestShareAway_;
}

void ShareWatch::AutoStart() {
    if (LeadingNumber(hooks_.ticketCounter()) <= 0) {
        platform::MsgBox("Pick Ticket Counter Must be Set!");
        hooks_.stopMonitoring();
        return;
    }
    hooks_.startMonitoring();
}

void ShareWatch::Settle() {
    if (!started_) return;
    // Said once each way: a request folder made again within the pass that missed it was never
    // waited for.
    if (requestShareAway_ && !toldAway_) {
        toldAway_ = true;
        Tell("Waiting for the request share " + RequestShare() + ": nothing in " + RequestFolder() +
             " is answered until it is there.");
    } else if (!requestShareAway_ && toldAway_) {
        toldAway_ = false;
        Tell("The request share " + RequestShare() + " answers again: its folders are made and " +
             "its requests answered.");
    }
    hooks_.wait(Waiting());
}

}  // namespace zel::processor
