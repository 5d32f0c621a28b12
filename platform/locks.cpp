#include "platform/locks.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/error.h"

namespace zel::platform {
namespace {

bool& LocksUnsupported() {
    static bool unsupported = false;
    return unsupported;
}

std::chrono::milliseconds& BoundInForce() {
    static std::chrono::milliseconds wait = kLockWait;
    return wait;
}

// Going on unlocked would let two writers interleave, so a lock that cannot be had fails the
// operation that needs it; the report names the lock file, which is what the user must fix.
[[noreturn]] void FailLock(int e, const std::string& lockPath) {
    RaiseFileError(e, "Lock", lockPath);
}

std::string WaitText(std::chrono::milliseconds wait) {
    if (wait.count() % 1000 == 0) return std::to_string(wait.count() / 1000) + " s";
    return std::to_string(wait.count()) + " ms";
}

// The whole-file lock on `fd`, waited for by the waiting rule when there is a bound, else for
// as long as it is held: 0, or the errno of the failure (EWOULDBLOCK: held past the bound).
int TakeLock(int fd, const std::optional<std::chrono::milliseconds>& wait) {
    if (!wait) {
        while (::flock(fd, LOCK_EX) != 0)
            if (errno != EINTR) return errno;
        return 0;
    }
    int failure = 0;
    const LockOutcome outcome = WaitWhileHeld(
        [&] {
            for (;;) {
                if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return LockOutcome::Claimed;
                if (errno == EWOULDBLOCK) return LockOutcome::Held;
                if (errno != EINTR) break;
            }
            failure = errno;
            return LockOutcome::Failed;
        },
        *wait);
    if (outcome == LockOutcome::Claimed) return 0;
    return outcome == LockOutcome::Held ? EWOULDBLOCK : failure;
}

}  // namespace

std::chrono::milliseconds LockWait() { return BoundInForce(); }

ScopedLockWait::ScopedLockWait(std::chrono::milliseconds wait)
    : previous_(std::exchange(BoundInForce(), wait)) {}

ScopedLockWait::~ScopedLockWait() { BoundInForce() = previous_; }

LockOutcome WaitWhileHeld(const std::function<LockOutcome()>& attempt,
                          std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        const LockOutcome outcome = attempt();
        if (outcome != LockOutcome::Held) return outcome;
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return outcome;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

ScopedLocksUnsupported::ScopedLocksUnsupported()
    : previous_(std::exchange(LocksUnsupported(), true)) {}

ScopedLocksUnsupported::~ScopedLocksUnsupported() { LocksUnsupported() = previous_; }

ScopedFileLock::ScopedFileLock(const std::string& lockPath) { Take(lockPath, std::nullopt); }

ScopedFileLock::ScopedFileLock(const std::string& lockPath, std::chrono::milliseconds wait) {
    Take(lockPath, wait);
}

void ScopedFileLock::Take(const std::string& lockPath,
                          std::optional<std::chrono::milliseconds> wait) {
    for (std::size_t i = 1; i < lockPath.size(); ++i)
        if (lockPath[i] == '/') ::mkdir(lockPath.substr(0, i).c_str(), 0777);
    // A lock file is never opened through a link: the lock would then be taken on, and the
    // file created at, wherever the link points. Nor is anything else that is not a regular
    // file opened (a FIFO, a device): whatever carries the name goes as a name and the lock
    // file is made anew. Someone racing us with new names only makes us try again, a bounded
    // number of times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat named;
        if (::lstat(lockPath.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
            if (S_ISDIR(named.st_mode)) FailLock(EISDIR, lockPath);
            if (::unlink(lockPath.c_str()) != 0 && errno != ENOENT) FailLock(errno, lockPath);
            continue;
        }
        const int fd =
            ::open(lockPath.c_str(),
                   O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int e = errno;
            if (e == EINTR || e == ELOOP || e == ENXIO || e == EISDIR)
                continue;  // the name changed
            FailLock(e, lockPath);
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            continue;
        }
        if (const int e = TakeLock(fd, wait); e != 0) {
            ::close(fd);
            if (e != EWOULDBLOCK || !wait) FailLock(e, lockPath);
            throw RuntimeError(err::kPermissionDenied, "Lock",
                               "Permission denied: " + lockPath +
                                   " held by another program for more than " + WaitText(*wait));
        }
        // While we waited, the name may have been given to another file: a lock on the old one
        // would exclude nobody.
        if (detail::NameCarries(lockPath, opened.st_dev, opened.st_ino)) {
            fd_ = fd;
            return;
        }
        ::close(fd);
    }
    FailLock(EEXIST, lockPath);
}

ScopedFileLock::~ScopedFileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

namespace detail {

int LockByte(int fd, short type, off_t start) {
    if (LocksUnsupported()) return ENOLCK;
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = start;
    range.l_len = 1;
    while (::fcntl(fd, F_OFD_SETLK, &range) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

bool LockRefused(int e) { return e == EAGAIN || e == EACCES || e == EWOULDBLOCK; }

bool LockUnsupported(int e) {
    return e == ENOLCK || e == EOPNOTSUPP || e == ENOTSUP || e == ENOSYS || e == EINVAL;
}

namespace {

// The byte of a temporary file that its writer locks: beyond any document's end.
constexpr off_t kHoldByte = off_t{1} << 30;

int LockHoldByte(int fd, short type) { return LockByte(fd, type, kHoldByte); }

}  // namespace

bool HoldTemporary(int fd, const std::string& nativePath) {
    const int e = LockHoldByte(fd, F_WRLCK);
    if (LockRefused(e)) return false;
    if (e != 0) return true;  // no locks here: leftovers are judged by their process alone
    // A start-up may have taken the file for a leftover and removed it before we locked it.
    struct stat opened;
    return ::fstat(fd, &opened) == 0 && NameCarries(nativePath, opened.st_dev, opened.st_ino);
}

int TakeLeftover(int fd) {
    // A read lock: all a descriptor open for reading can take, and it keeps the writer's
    // write lock out as well as the writer's keeps it out.
    const int e = LockHoldByte(fd, F_RDLCK);
    if (e == 0) return 1;
    return LockRefused(e) ? -1 : 0;
}

}  // namespace detail
}  // namespace zel::platform
