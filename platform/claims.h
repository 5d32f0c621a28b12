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
#include <chrono>
#include <string>
#include <string_view>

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
// the first claim and never removed), never on the claimed file: a server that enforces
// byte-range locks still lets every program read and copy the contents. A claim covers the file
// (it follows the file through a rename) and the name it was claimed under (a new file put
// under the name is held until the claim ends). The claim is only had when the name still
// carries the very file that was locked: a file renamed away, deleted or replaced meanwhile is
// not claimed.
class FileClaim {
public:
    static constexpr const char* kClaimsFile = ".zel-claims";

    using Outcome = LockOutcome;

    FileClaim() = default;
    // `claimsFolder` (Windows form): the folder whose claims file holds the locks, where the
    // claimed file's own folder must hold none (one that another program reads); empty: the
    // file's own folder. Every claimer of a file must name the same one.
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
    // The claimed file's contents as they are now, read through the claim and never by name
    // (a file put under the name since is not read). Throws RuntimeError when it cannot be read
    // or nothing is claimed.
    std::string ReadClaimed() const;
    // Deletes the name while it still carries the claimed file; false, and nothing deleted,
    // when the name carries another file or none (nothing is claimed: false). A deletion that
    // fails throws as DeleteFile does.
    bool DeleteIfCarried();
    void Release() noexcept;

private:
    int fd_ = -1;      // the claimed file, read-only
    int lockFd_ = -1;  // the folder's claims file, holding the locks
    Outcome outcome_ = Outcome::None;
    int problem_ = 0;
    std::string native_;
    unsigned long long dev_ = 0;
    unsigned long long ino_ = 0;
};

// A new file (Windows form) for a reader that polls for it under another name, made only where
// nothing carries its name and claimed as FileClaim claims a file from before anything is
// written into it until it is published or given up. So no other program following this rule
// can take the name meanwhile, and whoever finds the file without a live holder may judge it
// left over. Where the share cannot lock, the file is made and written all the same.
class ClaimedNewFile {
public:
    // Taken() when anything already carries the name (a file, a folder, a link, dangling or
    // not), or another holder had the new file before it could be claimed; any other failure
    // throws RuntimeError (76 when the folder is missing, 70 when it may not be written).
    // `claimsFolder` as for FileClaim.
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
    // it; the file then keeps its own name) and ends the claim.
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

}  // namespace zel::platform
