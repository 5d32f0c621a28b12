#include "processor/answers/order_export.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "platform/claims.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "processor/answers/order_journal.h"
#include "processor/globals.h"
#include "processor/monitor_view.h"
#include "processor/request_documents.h"

namespace zel::processor {

namespace fs = zel::platform;

namespace {

constexpr std::string_view kTemporaryEnding = ".tmp";
constexpr std::string_view kFinalEnding = ".txt";
// Leftovers claimed at once at start-up: each claim holds two descriptors until the journals
// are read, and a folder of many leftovers must not take every descriptor the program has.
constexpr std::size_t kClaimBatch = 16;

void MakeFolderIgnoringFailure(const std::string& path) {
    try {
        fs::MakeDirectory(path);
    } catch (const std::exception&) {
        // Existing already, or a share that does not answer: creating the file will tell.
    }
}

// Gives the claimed temporary its final name, never over what carries that name, and reports
// a name taken with the name, which is what whoever reads the report must go and look at.
void Rename(const std::string& temporary, const std::string& final,
            const std::function<void()>& rename) {
    try {
        rename();
    } catch (const fs::RuntimeError& e) {
        if (e.Number() != fs::err::kFileAlreadyExists) throw;
        throw fs::RuntimeError(e.Number(), e.Source(), e.Description() + ": " + final, final);
    }
    fs::SyncFolder(fs::FolderPart(temporary));
}

// Claims other programs hold on exports that orders wait for: since when, and whether it was
// told. One entry per export and wait; a claim had ends the wait.
struct HeldWait {
    std::chrono::steady_clock::time_point since;
    bool told = false;
};
std::map<std::string, HeldWait>& HeldWaits() {
    static std::map<std::string, HeldWait> waits;
    return waits;
}
std::chrono::milliseconds gHeldBound = kHeldClaimTold;

void NoteHeld(const std::string& exportFile) {
    const auto now = std::chrono::steady_clock::now();
    HeldWait& wait = HeldWaits().try_emplace(exportFile, HeldWait{now}).first->second;
    if (wait.told || now - wait.since < gHeldBound) return;
    wait.told = true;
    const std::string text =
        "The order export " + exportFile +
        " is held by another program: its order waits and is exported once it lets go; the "
        "other requests are answered meanwhile.";
    std::cerr << text << std::endl;
    if (gMonitorView) gMonitorView->ShowNotice(text);
}

void NoteFree(const std::string& exportFile) { HeldWaits().erase(exportFile); }

// The leftovers among `left` (claimed here) that no sealed journal names, removed; none when
// a journal could not be listed or read. The journals are read once the claims are had: a
// journal sealed later names a file its live writer holds, which is never among them.
void RemoveUnnamed(const std::string& requestFolder,
                   std::vector<std::pair<std::int32_t, fs::FileClaim>>& left) {
    if (left.empty()) return;
    const std::optional<std::set<std::int32_t>> named = SealedExportTickets(requestFolder);
    if (!named) return;
    for (auto& [ticket, claim] : left) {
        if (named->contains(ticket)) continue;
        try {
            claim.DeleteIfCarried();
        } catch (const std::exception&) {
            // Left for the next start.
        }
    }
}

}  // namespace

std::string ExportFolder(const std::string& host) {
    return "\\\\" + host + "\\DadAri\\WebTask\\In";
}

std::string ExportClaimsFolder(const std::string& host) {
    return "\\\\" + host + "\\DadAri\\" + kRequestFolderName;
}

std::string ExportTemporaryPath(const std::string& host, std::int32_t packingSlipNumber) {
    return ExportFolder(host) + "\\" + std::to_string(packingSlipNumber) +
           std::string(kTemporaryEnding);
}

std::optional<std::int32_t> ExportTicketOf(const std::string& name) {
    if (!name.ends_with(kTemporaryEnding)) return std::nullopt;
    const std::string digits = name.substr(0, name.size() - kTemporaryEnding.size());
    // Digits as std::to_string writes a ticket of 1 or more, and nothing else.
    if (digits.empty() || digits.size() > 10 || digits[0] == '0' ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return fs::Int32Of(std::stoll(digits));
}

// Only the name's own ending changes: a host or folder whose name holds ".tmp" must not send
// the order to another folder.
std::string ExportFinalPath(const std::string& temporaryPath) {
    std::string_view base = temporaryPath;
    if (base.size() >= kTemporaryEnding.size() &&
        base.substr(base.size() - kTemporaryEnding.size()) == kTemporaryEnding) {
        base.remove_suffix(kTemporaryEnding.size());
    }
    return std::string(base) + std::string(kFinalEnding);
}

void PublishOrderExport(WebTask& order, const std::string& host,
                        const std::function<void(const std::string& temporary)>& beforeMove,
                        const std::function<std::int32_t()>& numberTaken) {
    MakeFolderIgnoringFailure("\\\\" + host + "\\DadAri\\WebTask");
    MakeFolderIgnoringFailure(ExportFolder(host));

    for (;;) {
        const std::string temporary = ExportTemporaryPath(host, order.Header.PackingSlipNumber);
        const std::string final = ExportFinalPath(temporary);
        fs::ClaimedNewFile file(temporary, ExportClaimsFolder(host));
        std::string taken;
        if (file.Taken()) {
            taken = temporary;
        } else if (fs::NameExists(final)) {
            taken = final;
        }
        if (!taken.empty()) {
            if (!numberTaken)
                throw fs::RuntimeError(fs::err::kFileAlreadyExists, "Name",
                                       "File already exists: " + taken);
            order.Header.PackingSlipNumber = numberTaken();
            continue;
        }

        const std::string text = order.ExportText();
        // Written a line at a time, as the file service writes records; the reader never sees
        // the file before it is complete under its final name.
        std::size_t begin = 0;
        while (begin < text.size()) {
            const std::size_t end = text.find('\n', begin) + 1;
            file.Write(std::string_view(text).substr(begin, end - begin));
            begin = end;
        }
        file.Sync();
        // Whoever records the order from here on may rely on the file being there.
        file.Keep();
        if (beforeMove) beforeMove(temporary);
        Rename(temporary, final, [&] { file.Publish(final); });
        return;
    }
}

// No other order takes the temporary name while this order's export carries it, so when what
// carries it now is empty (another order made it anew, found the number taken and ended
// before it could take it away), this order's export went out before the crash.
LeftExport FinishSealedExport(const std::string& exportFile) {
    if (exportFile.empty() || !fs::NameExists(exportFile)) {
        NoteFree(exportFile);
        return LeftExport::Done;
    }
    if (!fs::IsRegularFile(exportFile))
        throw fs::RuntimeError(fs::err::kPathFileAccess, "Name",
                               "Path/File access error: " + exportFile);
    fs::FileClaim claim(exportFile, ExportClaimsFolder(gState.gHost));
    if (claim.Result() == fs::FileClaim::Outcome::Held) {
        NoteHeld(exportFile);
        return LeftExport::Held;
    }
    // The claims file failed this time: never published without the claim.
    if (claim.Result() == fs::FileClaim::Outcome::Failed) return LeftExport::Held;
    NoteFree(exportFile);
    if (claim.Result() == fs::FileClaim::Outcome::Gone || fs::FileSize(exportFile) <= 0)
        return LeftExport::Done;
    // Lost to an instance that claimed it in a claims file put in place of ours, or not to be
    // told now: that instance, or a later pass, publishes it.
    if (claim.Claimed() && claim.Confirm() != fs::FileClaim::Outcome::Claimed)
        return LeftExport::Held;
    const std::string final = ExportFinalPath(exportFile);
    Rename(exportFile, final, [&] {
        try {
            fs::MoveToFreeName(exportFile, final);
        } catch (const fs::RuntimeError& e) {
            if (e.Number() != fs::err::kFileAlreadyExists) throw;
            // Published by a hard link (as an earlier version did where the exclusive rename
            // is refused), and cut short before the old name went.
            if (!fs::SameFile(exportFile, final)) throw;
            claim.DeleteIfCarried();
        }
    });
    return LeftExport::Done;
}

LeftExport ClearOwnLeftExport(const std::string& requestFolder, std::int32_t ticket) {
    const std::string temporary = ExportTemporaryPath(gState.gHost, ticket);
    if (!fs::NameExists(temporary)) {
        NoteFree(temporary);
        return LeftExport::Done;
    }
    std::vector<std::pair<std::int32_t, fs::FileClaim>> left;
    left.emplace_back(ticket, fs::FileClaim(temporary, ExportClaimsFolder(gState.gHost)));
    if (left.back().second.Result() == fs::FileClaim::Outcome::Held) {
        NoteHeld(temporary);
        return LeftExport::Held;
    }
    if (left.back().second.Result() == fs::FileClaim::Outcome::Failed) return LeftExport::Held;
    NoteFree(temporary);
    if (left.back().second.Claimed()) RemoveUnnamed(requestFolder, left);
    return LeftExport::Done;
}

void ClearLeftExports(const std::string& requestFolder) {
    const std::string folder = ExportFolder(gState.gHost);
    const std::optional<std::vector<std::string>> names = fs::ListFolder(folder + "\\*.tmp");
    if (!names) return;
    std::vector<std::pair<std::int32_t, fs::FileClaim>> left;
    for (const std::string& name : *names) {
        const std::optional<std::int32_t> ticket = ExportTicketOf(name);
        if (!ticket) continue;
        fs::FileClaim claim(folder + "\\" + name, ExportClaimsFolder(gState.gHost));
        if (!claim.Claimed()) continue;
        left.emplace_back(*ticket, std::move(claim));
        if (left.size() < kClaimBatch) continue;
        RemoveUnnamed(requestFolder, left);
        left.clear();
    }
    RemoveUnnamed(requestFolder, left);
}

ScopedHeldClaimBound::ScopedHeldClaimBound(std::chrono::milliseconds bound)
    : previous_(gHeldBound) {
    gHeldBound = bound;
}

ScopedHeldClaimBound::~ScopedHeldClaimBound() { gHeldBound = previous_; }

}  // namespace zel::processor
