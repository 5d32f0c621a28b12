#pragma once
// Locks of the operating system between the programs that share a file or a folder: the one
// waiting rule every lock and claim follows, the one way each reports what came of it, the
// whole-file locks beside a store (ScopedFileLock) and the byte locks a temporary's writer holds.
// The claims on the files of a shared folder, built on these, are in platform/claims.h.
//
// Where the locks lie and the order they are taken in: docs/code-map.md ("Locks and claims").
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace zel::platform {

// What came of an attempt to take a lock or a claim.
enum class LockOutcome {
    None,         // nothing was tried (default-constructed, released)
    Claimed,      // taken: this object holds it
    Held,         // another holder has it
    Gone,         // nothing, or something other than a regular file, carries the name now
    Unavailable,  // this share cannot lock at all (the lock call refused as unsupported)
    Failed,       // not tried to the end for now: a passing failure, or a claims file this
                  // instance cannot use; the holder's Problem() says which
};

// The bound of every wait for another holder: how long a lock or claim is waited for before the
// caller is told it is held. A holder keeps a lock for a read and a write of a small file, well
// below it; one held past it is a program that stopped while it held it.
inline constexpr std::chrono::milliseconds kLockWait = std::chrono::seconds(20);
// The bound in force (kLockWait unless a test shortened it).
std::chrono::milliseconds LockWait();
// Test seam: the bound in force is `wait` for the life of the object, and what it was before
// again afterwards, however the test ends.
class ScopedLockWait {
public:
    explicit ScopedLockWait(std::chrono::milliseconds wait);
    ~ScopedLockWait();
    ScopedLockWait(const ScopedLockWait&) = delete;
    ScopedLockWait& operator=(const ScopedLockWait&) = delete;

private:
    std::chrono::milliseconds previous_;
};

// The waiting rule: `attempt` is made, and made again while it answers Held, with pauses that
// grow from 1 ms to 20 ms (a lock let go is soon found, and a long wait costs little), until
// `bound` has passed since the first attempt; then its last answer is returned (Held: the
// holder kept it past the bound). A bound of zero makes one attempt. Never waits in a way a
// signal or a clock step can stretch past the bound.
LockOutcome WaitWhileHeld(const std::function<LockOutcome()>& attempt,
                          std::chrono::milliseconds bound = LockWait());

// Holds an exclusive lock on the native file `lockPath` (created, with its folders, as needed)
// for the life of the object, across processes. The lock file is a regular file of its own:
// whatever else carries the name (a link, dangling or not, a FIFO, a device) goes as a name and
// the file is made anew. A lock that cannot be had (unwritable folder, a folder of that name)
// throws RuntimeError naming the lock file; nothing runs unlocked.
//
// With `wait`, another holder is waited for by the waiting rule for that long at most: a holder
// that never lets go (a program stopped while it holds the lock) then fails this one with error
// 70, naming the lock file, instead of stopping it too. Without, it is waited for as long as it
// holds on (for tests that play the holder).
class ScopedFileLock {
public:
    explicit ScopedFileLock(const std::string& lockPath);
    ScopedFileLock(const std::string& lockPath, std::chrono::milliseconds wait);
    ~ScopedFileLock();
    ScopedFileLock(const ScopedFileLock&) = delete;
    ScopedFileLock& operator=(const ScopedFileLock&) = delete;
    bool Held() const noexcept { return fd_ >= 0; }

private:
    void Take(const std::string& lockPath, std::optional<std::chrono::milliseconds> wait);

    int fd_ = -1;
};

// Test seam: while the object lives, every byte lock this process tries is refused as a share
// that takes no locks refuses it (ENOLCK).
class ScopedLocksUnsupported {
public:
    ScopedLocksUnsupported();
    ~ScopedLocksUnsupported();
    ScopedLocksUnsupported(const ScopedLocksUnsupported&) = delete;
    ScopedLocksUnsupported& operator=(const ScopedLocksUnsupported&) = delete;

private:
    bool previous_;
};

namespace detail {

// 0, or the errno of the failed attempt to lock the byte at `start` of `fd` without waiting
// (an open-file-description lock: it ends with the last descriptor of that open file).
int LockByte(int fd, short type, off_t start);
// Whether the errno of a failed lock call means that another holder has the range.
bool LockRefused(int e);
// Whether the errno of a failed lock call means that the file system takes no locks at all.
bool LockUnsupported(int e);

// A temporary file is held by its writer, with a lock of the operating system, from just after
// it is made until it is renamed or removed: a start-up that finds one judges by that lock
// whether it is a leftover, on this machine and on any other that shares the folder (another
// machine may carry the same host name and process numbers).
// HoldTemporary: true when the temporary just made as `fd` under `nativePath` is this
// writer's (held now, or the file system takes no locks); false when a start-up took it for a
// leftover, and it goes.
bool HoldTemporary(int fd, const std::string& nativePath);
// For the start-up, on a temporary it opened (for reading is enough): -1 when a live writer
// holds it; 1 when `fd` now holds it against its writer until `fd` is closed (it may go);
// 0 when the file system takes no locks (only its process number can tell).
int TakeLeftover(int fd);

}  // namespace detail

}  // namespace zel::platform
