/*
 * Decides for each request a pass meets whether it may be answered now, by taking its file claim
 * and sorting the outcome: claimed, or on a share that cannot lock, the claim is returned;
 * otherwise nothing is. A map of waits on claims held by other programs is pruned at every call
 * and paces one notice per wait. Failure and unavailability notices are paced by a timestamp and a
 * flag of their own.
 */
#include "processor/cycle/request_claims.h"

#include <cstring>
#include <iostream>

#include "platform/convert.h"
#include "platform/paths.h"
#include "processor/monitor_view.h"

namespace zel::processor {

namespace fs = zel::platform;

RequestClaims::RequestClaims(Clock clock) : clock_(std::move(clock)) {}

void RequestClaims::Tell(const std::string& text) {
    std::cerr << text << std::endl;
    // The error stream always hears the notice; the monitor foot only when a monitor view exists.
    if (gMonitorView) gMonitorView->ShowNotice(text);
}

std::optional<fs::FileClaim> RequestClaims::Claim(const std::string& path) {
    // The claim uses the lower-cased path, while held_ is keyed by the path as given.
    fs::FileClaim claim(fs::LowerCase(path));
    const auto now = clock_();
    // A request answered by its holder is met no more: its wait goes once it has not been met
    // for as long as a wait may last untold.
    std::erase_if(held_, [&](const auto& wait) { return now - wait.second.met > kHeldTooLong; });
    switch (claim.Result()) {
        case fs::LockOutcome::Held: {
            // try_emplace keeps the since of an existing wait, so a wait first met at 0 and still
            // held at 5:00 is told then.
            auto [wait, fresh] = held_.try_emplace(path, Wait{now, now});
            wait->second.met = now;
            if (!fresh && !wait->second.told && now - wait->second.since >= kHeldTooLong) {
                wait->second.told = true;
                Tell("The request " + path + " has been held by another program for more than " +
                     std::to_string(kHeldTooLong.count()) + " minutes (its claim lies in " +
                     claim.ClaimsFile() +
                     "). It is answered once that program lets go; if no Dulvan is answering "
                     "it, find the program that locks that file and end it.");
            }
            return std::nullopt;
        }
        case fs::LockOutcome::Failed:
            held_.erase(path);
            // The first failure is told at once, later ones only kTellAgain after the last
            // telling.
            if (!failureTold_ || now - *failureTold_ >= kTellAgain) {
                failureTold_ = now;
                Tell(claim.ProblemText() + " Until then the requests in " + fs::FolderPart(path) +
                     " wait, and nothing is answered without its claim.");
            }
            return std::nullopt;
        case fs::LockOutcome::Unavailable:
            if (!toldUnavailable_) {
                toldUnavailable_ = true;
                Tell("Requests in " + fs::FolderPart(path) + " cannot be claimed here (" +
                     std::strerror(claim.Problem()) +
                     "): another Dulvan polling this folder may answer the same requests, and "
                     "export the same orders, again.");
            }
            held_.erase(path);
            return claim;
        case fs::LockOutcome::Claimed: held_.erase(path); return claim;
        // Any other outcome clears the wait and passes the request over.
        default: held_.erase(path); return std::nullopt;
    }
}

}  // namespace zel::processor
