#pragma once
// Claims on the files of a folder that several programs work on (instances of this program on
// one machine or on workstations sharing the folder): who answers a request, who writes an
// export under a temporary name. Built on the locks and the waiting rule of platform/locks.h.
//
// The contract every claimer keeps:
// - Every claimer of a folder names the same claims file: FileClaim::kClaimsFile in the folder
//   its callers agree on (the claimed file's own folder unless one is named; the exports of a
//   folder that the business system reads name the request folder's). Claims taken through
//   different claims files do not see each other.
// - A claim protects one file and the name it was claimed under: while it is held, no other
//   claimer holds that file (wherever it was renamed to) or that name (whatever file is put
//   under it). It protects nothing from a program that does not claim (the business system,
//   a user): such a program may still read, rename or remove the file.
// - The holder may read the claimed file through the claim, rename it, delete it while its
//   name still carries it and publish it; it does each only while the claim is held, and a
//   step that cannot be undone only after the claim is known to still hold then. Nobody else
//   removes or renames a claimed file.
// - A claim ends with its object, its process however that ends, or its client on a network
//   share: there is nothing to clear away after a crash.
#include <sys/types.h>
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/locks.h"

namespace zel::platform {

// A claim on one file (Windows form) among all programs that work on its folder, on this
// machine or on others sharing it: at most one holder at a time, whatever each holder may do
// with the file (one that may only read it excludes one that may write it). The claim is an
// operating-system lock held through the object's own descriptors, so it ends with the object,
// with the process (however it ends) and, on a network share, with the client's lock state on
// the server; nothing is left to be cleared away. Another object of the same process does not
// share it, so one process can play two holders.
//
// The locks lie in a file of the folder that every claimer can write (kClaimsFile, made on
// the first claim), and on the claimed file only beyond its end: a server that enforces
// byte-range locks still lets every program read and copy the contents. A claim covers the file (it
// follows the file through a rename) and the name it was claimed under (a new file put under the
// name is held until the claim ends). The claim is only had when the name still carries the very
// file that was locked: a file renamed away, deleted or replaced meanwhile is not claimed.
//
// Anyone who may write the folder may remove or replace the claims file, or lock all of it. A
// claim keeps the claims file it locked open, and is only had once the name carries that file
// still; a lock on the claims file that is not a claim (one over all of it, say) is passed by
// with a new claims file put in its place. The claimed file itself carries a lock of the claim
// as well (beyond its contents), which no change of the claims file takes away: it keeps out
// every other claimer where one of the two may write the file. Two claimers that may only read
// it, one taken before such a change and one after it, see each other in no file: so before
// each step that cannot be undone the holder calls Confirm(), which takes the claim's bytes in
// the file the name carries now as well, and does the step only when that answers Claimed.
// Whichever of two such holders confirms first keeps the claim; the other has lost it. A
// removal or replacement is told once per run on the error stream.
class FileClaim {
public:
    static constexpr const char* kClaimsFile = ".zel-claims";

    using Outcome = LockOutcome;

    FileClaim() = default;
    // `claimsFolder` (Windows form): the folder whose claims file holds the locks, where the
    // claimed file's own folder must hold none (one that another program reads); empty: the
    // file's own folder. Every claimer of a file must name the same one.
    //
    // Unavailable only where the share cannot lock at all: the caller may go on unclaimed, as
    // the only program on the folder. Failed when the claims file cannot be used by this
    // instance (another user's file it may not write and cannot replace, a folder) or for a
    // passing reason (descriptors exhausted, an I/O error): the file must not be worked on now;
    // ProblemText() says what is wrong. A claims file this instance cannot open for writing is
    // replaced by a new one where the folder lets it.
    explicit FileClaim(const std::string& path, const std::string& claimsFolder = {});
    ~FileClaim();
    FileClaim(FileClaim&& other) noexcept;
    FileClaim& operator=(FileClaim&& other) noexcept;
    FileClaim(const FileClaim&) = delete;
    FileClaim& operator=(const FileClaim&) = delete;

    Outcome Result() const noexcept { return outcome_; }
    bool Claimed() const noexcept { return outcome_ == Outcome::Claimed; }
    // Why the claim is Unavailable, Failed or Held: the system's error number; 0 when none.
    int Problem() const noexcept { return problem_; }
    // What is wrong when the claim is Failed or Unavailable, for the user who must mend it: the
    // file, its kind, owner and mode where they tell, and what to do. Empty otherwise.
    const std::string& ProblemText() const noexcept { return problemText_; }
    // The claims file this claim is taken in (native form).
    const std::string& ClaimsFile() const noexcept { return claimsPath_; }
    // Before a step that cannot be undone: Claimed when the claim holds in the claims file the
    // name carries now (taking its bytes there too when that is another file than the one it
    // was taken in); Held when another holder has them there, and the claim is lost (released);
    // Failed when that cannot be told now (the claim stays, the step waits). An object that
    // holds no claim answers its Result().
    Outcome Confirm();
    // The claimed file's contents as they are now, read through the claim and never by name
    // (a file put under the name since is not read). Throws RuntimeError when it cannot be read
    // or nothing is claimed.
    std::string ReadClaimed() const;
    // Deletes the name while it still carries the claimed file and the claim is confirmed;
    // false, and nothing deleted, when the name carries another file or none, or the claim
    // cannot be confirmed (nothing is claimed: false). A deletion that fails throws as
    // DeleteFile does.
    bool DeleteIfCarried();
    void Release() noexcept;

private:
    void Take();
    int Anchor();

    int fd_ = -1;               // the claimed file, for writing where this claimer may
    std::vector<int> lockFds_;  // the claims files holding the locks: the first, then any
                                // that took its name since
    Outcome outcome_ = Outcome::None;
    int problem_ = 0;
    std::string problemText_;
    std::string native_;
    std::string claimsPath_;
    unsigned long long dev_ = 0;
    unsigned long long ino_ = 0;
    bool elsewhere_ = false;  // the claimed file lies outside the claims file's folder
};

// A new file (Windows form) for a reader that polls for it under another name, made only where
// nothing carries its name and claimed as FileClaim claims a file from before anything is
// written into it until it is published or given up. So no other program following this rule
// can take the name meanwhile, and whoever finds the file without a live holder may judge it
// left over. Where the share cannot lock, the file is made and written all the same.
class ClaimedNewFile {
public:
    // Taken() when anything already carries the name (a file, a folder, a link, dangling or
    // not), or another holder had the new file before it could be claimed (the file made is
    // removed again); any other failure throws RuntimeError (76 when the folder is missing, 70
    // when it may not be written or the claim cannot be had, naming what is wrong) and leaves
    // nothing behind. `claimsFolder` as for FileClaim.
    explicit ClaimedNewFile(const std::string& path, const std::string& claimsFolder = {});
    // A file that was neither published nor kept goes with the object.
    ~ClaimedNewFile();
    ClaimedNewFile(const ClaimedNewFile&) = delete;
    ClaimedNewFile& operator=(const ClaimedNewFile&) = delete;

    bool Taken() const noexcept { return fd_ < 0; }
    void Write(std::string_view bytes);
    // Forces the contents to disk.
    void Sync();
    // From here on the file stays under its name when the object goes, whatever fails next.
    void Keep() noexcept { keep_ = true; }
    // Gives the file `finalPath` as its name as MoveToFreeName does (58 when something carries
    // it; the file then keeps its own name) and ends the claim. The claim is confirmed first:
    // when it is lost (70) or cannot be confirmed now (75) nothing is renamed.
    void Publish(const std::string& finalPath);

private:
    std::string path_;
    std::string native_;
    int fd_ = -1;
    FileClaim claim_;
    bool keep_ = false;
};

// The claim of FileClaim(path, claimsFolder), tried again by the waiting rule while another
// holder has it, for `bound` at most; Held when the holder kept it past the bound.
FileClaim WaitForClaim(const std::string& path, const std::string& claimsFolder = {},
                       std::chrono::milliseconds bound = LockWait());

namespace detail {
// The two bytes of the claims file a claim of the file `ino` under the name `native` locks:
// the file's, then the name's. A file outside the claims file's folder (`elsewhere`: an
// export, claimed in its request folder's file) has bytes of its own, so a file of another
// file system that shares a request's inode number does not share its byte.
std::pair<off_t, off_t> ClaimBytes(const std::string& native, unsigned long long ino,
                                   bool elsewhere);
}  // namespace detail

}  // namespace zel::platform
