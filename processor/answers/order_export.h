#pragma once
// An order's export from its making to its publication, and the clearing of what an order that
// ended early left behind. The export's text is WebTask's (web_task.h); the journal that
// records the order is order_journal.h's.
//
// The export folder "\\host\DadAri\WebTask\In" is shared by every program that exports into
// it (several workstations, each with a counter of its own) and read by the business system,
// which imports and removes "<n>.txt" and never makes a name. What holds there:
// - "<n>.tmp" belongs to its order from its creation until its rename: it is made only where
//   nothing carries the name, and claimed (in the request folder's claims file, so that the
//   export folder holds nothing but exports) from before its first byte is written until it
//   is renamed. Whatever carries a number's ".tmp" or ".txt" name when an order wants it (an
//   export in flight or published, a leftover, a folder, a link) is another's: it is never
//   removed, replaced or written through, and the order takes another number.
// - "<n>.txt" is only ever made by renaming "<n>.tmp", and only its claim's holder renames it.
//   The rename never replaces what carries the final name, and never leaves the export under
//   both names: where the file system refuses an exclusive rename, the name is tested and the
//   file renamed in one plain rename, which no holder of the claim can race. (A hard link
//   followed by a removal would leave both names between the two, and a restart could not tell
//   whether the business system had already taken the published one.)
// - No step that cannot be undone (the rename that publishes, the removal of a leftover) is
//   taken before the claim is confirmed (FileClaim::Confirm): a claims file replaced meanwhile
//   may have let another instance claim the same export.
// - A start-up removes a "<n>.tmp" only under its claim (so never one being written) and only
//   once every journal of the request folder was listed and read and none sealed names it
//   (that one is its order's rerun's to publish); a journal that cannot be read could name any.
// - The rerun of a sealed order publishes its export once: what carries the temporary name is
//   its export unless it is empty (another order made the name anew and gave it up), and a
//   claim another program holds makes the order wait for a later pass, never a second number.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "processor/answers/web_task.h"

namespace zel::processor {

// "\\host\DadAri\WebTask\In"
std::string ExportFolder(const std::string& host);
// Where the claims on exports are taken: the request folder's claims file.
std::string ExportClaimsFolder(const std::string& host);
// The export's name while it is written, and the name it is published under.
std::string ExportTemporaryPath(const std::string& host, std::int32_t packingSlipNumber);
std::string ExportFinalPath(const std::string& temporaryPath);
// The ticket of a name as ExportTemporaryPath makes it ("<ticket>.tmp"), or none for any other.
std::optional<std::int32_t> ExportTicketOf(const std::string& name);

// Writes `order`'s export on host `host`'s share and publishes it under its final name. A
// number that is taken (see above) is passed over: `numberTaken` gives the number to try next,
// which becomes the PackingSlipNumber; without it, the failure (58) goes to the caller.
// `beforeMove`, when given, runs once the complete temporary file is on disk and before it
// takes its final name, and is given that file's name (the order journal records the order
// there); its errors abort the publishing and reach the caller, and the temporary file then
// stays, its order's to publish.
void PublishOrderExport(WebTask& order, const std::string& host,
                        const std::function<void(const std::string& temporary)>& beforeMove = {},
                        const std::function<std::int32_t()>& numberTaken = {});

// What became of an export left under its temporary name by an earlier run of its order.
enum class LeftExport {
    Done,  // published now, or found published already: nothing carries the name any more
    Held,  // its claim cannot be had now (another program holds it, or the claims file failed
           // this time): the order waits for a later pass
};

// The publication a sealed order's crash cut short, finished: `exportFile` is the temporary
// name its journal records. Anything but a regular file under it is never published (75); a
// final name taken since the seal fails with 58 until it is free.
LeftExport FinishSealedExport(const std::string& exportFile);

// Before an order whose number an earlier run drew (and whose journal is not sealed) writes its
// export again: what that run may have left under the number's temporary name is cleared away
// under its claim, by the start-up's rule. Held: another program holds the name's claim (the
// earlier run's complete export may be under it), and the order waits for a later pass rather
// than leave it and take another number.
LeftExport ClearOwnLeftExport(const std::string& requestFolder, std::int32_t ticket);

// At start-up: exports under their temporary names that no live order holds and no sealed
// journal of `requestFolder` names, removed, a bounded batch of claims at a time. Nothing is
// removed when the export folder or a journal cannot be read. Failures are passed over; the
// next start tries again.
void ClearLeftExports(const std::string& requestFolder);

// A claim another program holds on an export, met by an order that waits for it: held longer
// than this, it is told once per wait, on the error stream and at the foot of the monitor.
inline constexpr std::chrono::minutes kHeldClaimTold{5};
// Tests put a bound of their own in place for the object's life.
class ScopedHeldClaimBound {
public:
    explicit ScopedHeldClaimBound(std::chrono::milliseconds bound);
    ~ScopedHeldClaimBound();
    ScopedHeldClaimBound(const ScopedHeldClaimBound&) = delete;
    ScopedHeldClaimBound& operator=(const ScopedHeldClaimBound&) = delete;

private:
    std::chrono::milliseconds previous_;
};

}  // namespace zel::processor
