#include "platform/claims.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/atomic_file.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/seams.h"

namespace zel::platform {
namespace {

// Every claim of a file is taken on the claims file of its folder (FileClaim::kClaimsFile): one
// file that every claimer can open for writing, whatever its rights on the claimed file itself
// (a request that one instance may only read must be claimed against one that may write it,
// and a write lock needs a descriptor open for writing).

// Each claim locks two bytes of the claims file: one for the claimed file itself (its inode
// number), so that a claim follows its file through a rename, and one for the name it was
// claimed under (a digest of the name), so that a new file put under a name that is being
// answered waits until that answer is done. Names lie from kNameBytes on; within the files'
// and the names' halves, the files of another folder than the claims file's lie in a quarter
// of their own: several machines see one file of a share under different device numbers, but
// every one of them sees it in the same folder.
constexpr off_t kNameBytes = off_t{1} << 62;
constexpr off_t kElsewhere = off_t{1} << 61;
constexpr std::uint64_t kQuarter = std::uint64_t(kElsewhere) - 1;
// The byte of the claimed file itself that a claim locks: beyond any document's end (and apart
// from the byte a temporary's writer holds).
constexpr off_t kAnchorByte = off_t{1} << 62;

// How long the modification time of a claims file is left alone: a job that removes files of a
// folder older than some days must not take it for an old one.
constexpr auto kTouchEvery = std::chrono::hours(1);

std::mutex& ToldMutex() {
    static std::mutex m;
    return m;
}

// Tells `text` on the error stream once per run for `key`.
void TellOnce(const std::string& key, const std::string& text) {
    static std::set<std::string> told;
    {
        std::lock_guard<std::mutex> lock(ToldMutex());
        if (!told.insert(key).second) return;
    }
    std::cerr << text << std::endl;
}

void TellNameChanged(const std::string& path) {
    TellOnce("changed\n" + path,
             path +
                 " was removed or replaced; the claims go on in the file now under its name. Never "
                 "remove it: a program that polls this folder takes its claims there.");
}

// The claims file each folder's name last carried when this instance used it: a file under the
// name that is neither that one nor one this instance put there itself means someone else
// removed or replaced it. Between claims nothing else shows it, since the next claim simply
// opens or makes whatever the name carries then.
struct FileId {
    unsigned long long dev = 0;
    unsigned long long ino = 0;
    bool operator==(const FileId&) const = default;
};

std::mutex& UsedMutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, FileId>& Used() {
    static std::map<std::string, FileId> used;
    return used;
}

// Notes the claims file open as `fd` as the one under `path`; `ours` when this instance has just
// put it there (its first making, or a replacement of its own), which tells nothing.
void NoteClaimsFile(const std::string& path, int fd, bool ours) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return;
    const FileId now{st.st_dev, st.st_ino};
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(UsedMutex());
        const auto [it, first] = Used().try_emplace(path, now);
        changed = !first && !ours && it->second != now;
        it->second = now;
    }
    if (changed) TellNameChanged(path);
}

// A claims file made under `path` where the name carried none: a removal by someone else when
// this instance had used one there before.
void NoteClaimsFileMade(const std::string& path, int fd) {
    bool hadOne = false;
    {
        std::lock_guard<std::mutex> lock(UsedMutex());
        hadOne = Used().count(path) != 0;
    }
    if (hadOne) TellNameChanged(path);
    NoteClaimsFile(path, fd, true);
}

void TellForeignLock(const std::string& path) {
    TellOnce("foreign\n" + path,
             "Another program holds a lock on " + path +
                 " that is not a claim of a request or an export (one over the whole file, "
                 "say); a new claims file was put in its place so that the folder is answered. "
                 "Find and stop the program that locks it.");
}

// Keeps the modification time of the claims file `path`, open as `fd`, recent: at most once an
// hour for each claims file, so that a job removing old files in any of the folders leaves it.
void Touch(const std::string& path, int fd) {
    static std::mutex m;
    static std::map<std::string, std::chrono::steady_clock::time_point> last;
    std::lock_guard<std::mutex> lock(m);
    const auto now = std::chrono::steady_clock::now();
    const auto found = last.find(path);
    if (found != last.end() && now - found->second < kTouchEvery) return;
    last[path] = now;
    ::futimens(fd, nullptr);
}

std::string Octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

std::string UserName(uid_t uid) {
    const struct passwd* user = ::getpwuid(uid);
    return std::to_string(uid) +
           (user && user->pw_name ? " (" + std::string(user->pw_name) + ")" : std::string());
}

// Said by the instance that put a new claims file in place of the one of `st` it could not use.
void TellUnusableReplaced(const std::string& path, const struct stat& st) {
    TellOnce("unusable\n" + path,
             path + " belonged to user " + UserName(st.st_uid) + " with mode " + Octal(st.st_mode) +
                 ", which this instance (user " + UserName(::geteuid()) +
                 ") may not write; it was replaced by a new claims file that every instance "
                 "can write.");
}

// What is wrong with the claims file at `path` that the error `e` refused, and what to do.
std::string ClaimsFileProblem(const std::string& path, int e) {
    struct stat st;
    const bool there = ::lstat(path.c_str(), &st) == 0;
    std::string text = "Requests cannot be claimed in " + path + " (" + std::strerror(e) + ")";
    if (there && S_ISDIR(st.st_mode))
        return text + ": it is a folder. Remove it; the claims file is made anew.";
    if (there && (e == EACCES || e == EPERM))
        return text + ": it belongs to user " + UserName(st.st_uid) + " with mode " +
               Octal(st.st_mode) + ", and this instance runs as user " + UserName(::geteuid()) +
               ", which may not write it nor put a new one in its place. Make it writable by "
               "every instance (mode 0666) or remove it; it is made anew.";
    if (e == EMFILE || e == ENFILE || e == EIO || e == ENOMEM)
        return text + ". The requests are taken up once it passes.";
    return text + ". Make the folder and the file writable by every instance.";
}

bool ElsewhereThan(const std::string& native, const std::string& nativeFolder) {
    if (nativeFolder.empty()) return false;
    const auto slash = native.find_last_of('/');
    const std::string own = slash == std::string::npos ? "." : native.substr(0, slash);
    struct stat a, b;
    if (::stat(own.c_str(), &a) != 0 || ::stat(nativeFolder.c_str(), &b) != 0)
        return own != nativeFolder;
    return a.st_dev != b.st_dev || a.st_ino != b.st_ino;
}

// A new claims file under a name of its own beside `path`, open for writing and opened up to
// every user past the umask, or -1 with errno set. Made so, another user's claimer can never
// meet it while only its maker may write it.
int MakeOwnClaimsFile(const std::string& path, std::string& own) {
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    own = path + detail::TemporaryTail();
    const int fd = ::open(own.c_str(), kFlags, 0666);
    if (fd >= 0) ::fchmod(fd, 0666);  // a new file of our own: nobody else's mode is changed
    return fd;
}

// A new claims file under `path`, open for writing, or -1 with errno set (EEXIST: another
// claimer made it first).
int MakeClaimsFile(const std::string& path) {
    std::string own;
    const int fd = MakeOwnClaimsFile(path, own);
    if (fd < 0) return -1;
    const int linked = ::link(own.c_str(), path.c_str()) == 0 ? 0 : errno;
    ::unlink(own.c_str());
    if (linked == 0) return fd;
    ::close(fd);
    // Taken for a leftover and removed meanwhile by another machine's start-up: tried again.
    if (linked == ENOENT || linked == EEXIST) {
        errno = EEXIST;
        return -1;
    }
    if (linked != EPERM && linked != EOPNOTSUPP && linked != ENOSYS) {
        errno = linked;
        return -1;
    }
    // A file system without hard links: made in place, opened up at once.
    const int made =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (made >= 0) ::fchmod(made, 0666);
    return made;
}

// Puts a new claims file in place of the file of `dev` and `ino` under `path` while the name
// still carries it: 0, ESTALE when the name carries another file already (another claimer
// replaced it first: nothing was done), or the errno of the failure. A claimer that held claims in
// the old one finds the new one when it confirms them. The new file is noted as this instance's
// own, so that finding it under the name tells nothing.
int ReplaceClaimsFile(const std::string& path, unsigned long long dev, unsigned long long ino) {
    std::string own;
    const int fd = MakeOwnClaimsFile(path, own);
    if (fd < 0) return errno;
    int e = ESTALE;
    if (detail::NameCarries(path, dev, ino)) {
        if (::rename(own.c_str(), path.c_str()) == 0) {
            NoteClaimsFile(path, fd, true);
            e = 0;
        } else {
            e = errno;
        }
    }
    ::close(fd);
    ::unlink(own.c_str());
    return e;
}

// A lock over the claims file that is not a claim (someone's lock over the whole file) would
// hold every claim for as long as it is held: the file open as `lockFd` is passed by with a new
// one, which is told once, and closed.
void PassByForeignLock(const std::string& path, int lockFd) {
    struct stat st;
    if (::fstat(lockFd, &st) == 0 && ReplaceClaimsFile(path, st.st_dev, st.st_ino) == 0)
        TellForeignLock(path);
    ::close(lockFd);
}

// The claims file under `path`, open for writing; -1 with errno set when it cannot be had.
// Anything but a regular file or a folder under its name (a link, a FIFO) was never anyone's
// claims file, since nobody opens one through a link: it goes as a name and the file is made
// anew; so does a regular file this instance may not write, where the folder lets it.
int OpenClaimsFile(const std::string& path) {
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        const int opening = errno;
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // One its maker could not open up to every user (it died first, or an earlier
            // version made it) is opened up by its maker now; a file under the name that is
            // anything else (another's, or one with a second name, which may lie outside the
            // folder) keeps its mode.
            if ((st.st_mode & 0666) != 0666 && st.st_uid == ::geteuid() && st.st_nlink == 1)
                ::fchmod(fd, 0666);
            NoteClaimsFile(path, fd, false);
            return fd;
        }
        if (fd >= 0) ::close(fd);
        if (fd < 0 && opening == ENOENT) {
            fd = MakeClaimsFile(path);
            if (fd >= 0) {
                NoteClaimsFileMade(path, fd);
                return fd;
            }
            if (errno == EEXIST) continue;  // made meanwhile by another claimer
            return -1;
        }
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            return -1;
        }
        if (S_ISREG(st.st_mode)) {
            if (fd >= 0) continue;
            if (opening != EACCES && opening != EPERM) {
                errno = opening;  // a passing failure: the file stays
                return -1;
            }
            // Not ours to write: a new one in its place, where the folder lets us.
            const int replaced = ReplaceClaimsFile(path, st.st_dev, st.st_ino);
            if (replaced == 0) TellUnusableReplaced(path, st);
            if (replaced == 0 || replaced == ESTALE) continue;
            errno = opening;
            return -1;
        }
        if (S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return -1;
        }
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    }
    errno = EEXIST;
    return -1;
}

// Whether the lock that refused ours on `byte` of `fd` is one that is not a claim: a claim
// locks single bytes, anything else is another program's. False as well when it went meanwhile.
bool ForeignLock(int fd, off_t byte) {
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    range.l_start = byte;
    range.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &range) != 0) return false;
    return range.l_type != F_UNLCK && range.l_len != 1;
}

bool Carries(const std::string& path, int fd) {
    struct stat st;
    return ::fstat(fd, &st) == 0 && detail::NameCarries(path, st.st_dev, st.st_ino);
}

enum class Locking { Locked, Held, Foreign, Failed };

// Locks the claim's bytes in the claims file open as `fd`.
Locking LockBytes(int fd, const std::pair<off_t, off_t>& bytes, int& e) {
    e = detail::LockByte(fd, F_WRLCK, bytes.second);
    off_t refused = bytes.second;
    if (e == 0) {
        e = detail::LockByte(fd, F_WRLCK, bytes.first);
        refused = bytes.first;
    }
    if (e == 0) return Locking::Locked;
    if (!detail::LockRefused(e)) return Locking::Failed;
    return ForeignLock(fd, refused) ? Locking::Foreign : Locking::Held;
}

}  // namespace

namespace detail {

std::pair<off_t, off_t> ClaimBytes(const std::string& native, unsigned long long ino,
                                   bool elsewhere) {
    const auto slash = native.find_last_of('/');
    std::uint64_t h = 14695981039346656037ULL;  // FNV-1a: the same on every machine
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < native.size(); ++i) {
        h ^= static_cast<unsigned char>(LowerCase(native[i]));
        h *= 1099511628211ULL;
    }
    const off_t quarter = elsewhere ? kElsewhere : 0;
    return {quarter + static_cast<off_t>(ino & kQuarter),
            kNameBytes + quarter + static_cast<off_t>(h & kQuarter)};
}

}  // namespace detail

FileClaim::FileClaim(const std::string& path, const std::string& claimsFolder)
    : outcome_(Outcome::Gone) {
    std::string nativeFolder;
    try {
        native_ = NativePath(path);
        if (!claimsFolder.empty()) nativeFolder = NativePath(claimsFolder);
    } catch (const RuntimeError&) {
        return;
    }
    // Never through a link, and never waiting on a FIFO put under the name. Read-only: that is
    // all a claimer needs of the file, and all some may have.
    const int fd =
        ::open(native_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        problem_ = errno;
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EISDIR) return;
        problemText_ = native_ + " cannot be opened (" + std::strerror(problem_) + ").";
        outcome_ = Outcome::Failed;
        return;
    }
    fd_ = fd;
    struct stat held;
    if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
        Release();
        outcome_ = Outcome::Gone;
        return;
    }
    dev_ = held.st_dev;
    ino_ = held.st_ino;
    const auto slash = native_.find_last_of('/');
    claimsPath_ =
        (!nativeFolder.empty()
             ? nativeFolder + "/"
             : (slash == std::string::npos ? std::string() : native_.substr(0, slash + 1))) +
        kClaimsFile;
    elsewhere_ = ElsewhereThan(native_, nativeFolder);
    Take();
}

void FileClaim::Take() {
    const auto bytes = detail::ClaimBytes(native_, ino_, elsewhere_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int lockFd = OpenClaimsFile(claimsPath_);
        if (lockFd < 0) {
            problem_ = errno;
            problemText_ = ClaimsFileProblem(claimsPath_, problem_);
            Release();
            outcome_ = Outcome::Failed;
            return;
        }
        int e = 0;
        const Locking locking = LockBytes(lockFd, bytes, e);
        if (locking == Locking::Foreign) {
            PassByForeignLock(claimsPath_, lockFd);
            continue;
        }
        if (locking != Locking::Locked) {
            ::close(lockFd);
            Release();
            problem_ = e;
            if (locking == Locking::Held) {
                outcome_ = Outcome::Held;
            } else if (detail::LockUnsupported(e)) {
                problemText_ = "Requests cannot be claimed in " + claimsPath_ + " (" +
                               std::strerror(e) + "): the share takes no locks.";
                outcome_ = Outcome::Unavailable;
            } else {
                problemText_ = ClaimsFileProblem(claimsPath_, e);
                outcome_ = Outcome::Failed;
            }
            return;
        }
        // A claims file removed or replaced while we opened and locked it holds claims that
        // the next claimer will not see. Whoever did it is told by the next open, which knows
        // whether it was this instance.
        if (!Carries(claimsPath_, lockFd)) {
            ::close(lockFd);
            continue;
        }
        lockFds_.push_back(lockFd);
        // Between the open and the lock the holder before us may have finished with the file
        // and taken it away; what carries the name now is another file or none.
        if (!detail::NameCarries(native_, dev_, ino_)) {
            Release();
            outcome_ = Outcome::Gone;
            return;
        }
        if (const int e = Anchor(); e != 0) {
            Release();
            problem_ = e;
            outcome_ = Outcome::Held;
            return;
        }
        Touch(claimsPath_, lockFd);
        outcome_ = Outcome::Claimed;
        return;
    }
    Release();
    problem_ = EAGAIN;
    problemText_ = ClaimsFileProblem(claimsPath_, EAGAIN);
    outcome_ = Outcome::Failed;
}

// The claimed file itself carries one more lock of the claim, beyond any of its contents: the
// claims file may be removed or replaced under a holder, the claimed file may not (a new file
// under its name is another file). A claimer that may write the file takes a write lock there,
// which keeps out every other claimer, and one that may only read it a read lock, which keeps
// out those that may write it. 0, or the errno of the refusal (another holder has it); a
// file system that takes no locks on it leaves the claim to the claims file.
int FileClaim::Anchor() {
    int fd = ::open(native_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != dev_ || st.st_ino != ino_)) {
        ::close(fd);
        fd = -1;
    }
    const int e = fd >= 0 ? detail::LockByte(fd, F_WRLCK, kAnchorByte)
                          : detail::LockByte(fd_, F_RDLCK, kAnchorByte);
    if (fd >= 0) {
        if (e == 0) {
            ::close(fd_);  // the read lock, if any, goes with it; the write lock stays
            fd_ = fd;
        } else {
            ::close(fd);
        }
    }
    return detail::LockRefused(e) ? e : 0;
}

LockOutcome FileClaim::Confirm() {
    if (!Claimed()) return outcome_;
    const auto bytes = detail::ClaimBytes(native_, ino_, elsewhere_);
    for (int attempt = 0; attempt < 100; ++attempt) {
        struct stat named;
        if (::lstat(claimsPath_.c_str(), &named) == 0) {
            for (const int held : lockFds_) {
                struct stat st;
                if (::fstat(held, &st) == 0 && st.st_dev == named.st_dev &&
                    st.st_ino == named.st_ino) {
                    Touch(claimsPath_, held);
                    return Outcome::Claimed;
                }
            }
        }
        // The open tells a removal or replacement, unless this instance made it itself.
        const int lockFd = OpenClaimsFile(claimsPath_);
        if (lockFd < 0) {
            problem_ = errno;
            problemText_ = ClaimsFileProblem(claimsPath_, problem_);
            return Outcome::Failed;
        }
        int e = 0;
        const Locking locking = LockBytes(lockFd, bytes, e);
        if (locking == Locking::Foreign) {
            PassByForeignLock(claimsPath_, lockFd);
            continue;
        }
        if (locking == Locking::Held) {
            // Another claimer took it in the new file before this one confirmed: it is theirs.
            ::close(lockFd);
            Release();
            problem_ = e;
            outcome_ = Outcome::Held;
            return Outcome::Held;
        }
        if (locking == Locking::Failed) {
            ::close(lockFd);
            problem_ = e;
            return Outcome::Failed;
        }
        if (Carries(claimsPath_, lockFd)) {
            lockFds_.push_back(lockFd);
            return Outcome::Claimed;
        }
        ::close(lockFd);
    }
    problem_ = EAGAIN;
    return Outcome::Failed;
}

FileClaim::~FileClaim() { Release(); }

FileClaim::FileClaim(FileClaim&& other) noexcept { *this = std::move(other); }

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
        lockFds_ = std::exchange(other.lockFds_, {});
        outcome_ = std::exchange(other.outcome_, Outcome::None);
        problem_ = other.problem_;
        problemText_ = std::move(other.problemText_);
        native_ = std::move(other.native_);
        claimsPath_ = std::move(other.claimsPath_);
        dev_ = other.dev_;
        ino_ = other.ino_;
        elsewhere_ = other.elsewhere_;
    }
    return *this;
}

void FileClaim::Release() noexcept {
    // Closing the only descriptor of an open claims file releases its locks.
    for (const int fd : lockFds_) ::close(fd);
    lockFds_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    outcome_ = Outcome::None;
}

ClaimedNewFile::ClaimedNewFile(const std::string& path, const std::string& claimsFolder)
    : path_(path), native_(NativePath(path)) {
    if (!detail::ParentFolderExists(native_)) RaiseFileError(ENOTDIR, "Open", {}, path_);
    NoteFileChange();
    // Never through a link, and never over anything: the name is this order's only when it
    // was free.
    const int fd =
        ::open(native_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return;
        RaiseFileError(errno, "Open", {}, path_);
    }
    struct stat made;
    if (::fstat(fd, &made) != 0) {
        const int e = errno;
        ::close(fd);
        RaiseFileError(e, "Open", {}, path_);
    }
    // Until the claim is had, someone clearing leftovers may take the new, empty file for one
    // (and remove it, or hold it to look). Then the name is not ours after all.
    claim_ = FileClaim(path, claimsFolder);
    const bool held = claim_.Claimed() || claim_.Result() == FileClaim::Outcome::Unavailable;
    if (held && detail::NameCarries(native_, made.st_dev, made.st_ino)) {
        fd_ = fd;
        return;
    }
    // The new, empty file is removed again, unless it went or was replaced meanwhile: whoever
    // holds it now (someone clearing leftovers) finds nothing of ours left under the name.
    const FileClaim::Outcome outcome = claim_.Result();
    const std::string problem = claim_.ProblemText();
    claim_.Release();
    if (detail::NameCarries(native_, made.st_dev, made.st_ino)) {
        NoteFileChange();
        ::unlink(native_.c_str());
    }
    ::close(fd);
    if (outcome == FileClaim::Outcome::Failed)
        throw RuntimeError(err::kPermissionDenied, "Open", "Permission denied: " + problem);
}

ClaimedNewFile::~ClaimedNewFile() {
    if (fd_ < 0) return;
    struct stat made;
    // Only the file this object made, which nobody else removes or renames while it is held.
    if (!keep_ && ::fstat(fd_, &made) == 0 &&
        detail::NameCarries(native_, made.st_dev, made.st_ino)) {
        NoteFileChange();
        ::unlink(native_.c_str());
    }
    ::close(fd_);
}

void ClaimedNewFile::Write(std::string_view bytes) {
    if (fd_ < 0) RaiseFileError(EBADF, "Print", {}, path_);
    NoteFileChange();
    if (const int e = detail::WriteAll(fd_, bytes); e != 0) RaiseFileError(e, "Print", {}, path_);
}

void ClaimedNewFile::Sync() {
    if (fd_ < 0) RaiseFileError(EBADF, "Close", {}, path_);
    const int e = detail::SyncDescriptor(fd_);
    if (e != 0) RaiseFileError(e, "Close", {}, path_);
}

void ClaimedNewFile::Publish(const std::string& finalPath) {
    if (fd_ < 0) RaiseFileError(EBADF, "Name", {}, path_);
    struct stat made;
    // Only a holder that does not follow the claims could have put another file here.
    if (::fstat(fd_, &made) != 0 || !detail::NameCarries(native_, made.st_dev, made.st_ino))
        RaiseFileError(EINVAL, "Name", {}, path_);
    if (claim_.Claimed()) {
        const FileClaim::Outcome confirmed = claim_.Confirm();
        if (confirmed == FileClaim::Outcome::Held)
            throw RuntimeError(err::kPermissionDenied, "Name",
                               "Permission denied: " + path_ + " was claimed by another program");
        if (confirmed != FileClaim::Outcome::Claimed) RaiseFileError(EAGAIN, "Name", path_);
    }
    MoveToFreeName(path_, finalPath);
    keep_ = true;
    claim_.Release();
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
}

std::string FileClaim::ReadClaimed() const {
    if (!Claimed()) RaiseFileError(EBADF, "ReadClaimed", {}, native_);
    std::string bytes;
    if (const int e = detail::ReadDescriptor(fd_, bytes); e != 0)
        RaiseFileError(e, "ReadClaimed", {}, native_);
    return bytes;
}

bool FileClaim::DeleteIfCarried() {
    if (!Claimed() || !detail::NameCarries(native_, dev_, ino_)) return false;
    if (Confirm() != Outcome::Claimed) return false;
    NoteFileChange();
    if (::unlink(native_.c_str()) != 0) {
        if (errno == ENOENT) return false;
        RaiseFileError(errno, "Kill", {}, native_);
    }
    return true;
}

FileClaim WaitForClaim(const std::string& path, const std::string& claimsFolder,
                       std::chrono::milliseconds bound) {
    FileClaim claim;
    WaitWhileHeld(
        [&] {
            claim = FileClaim(path, claimsFolder);
            return claim.Result();
        },
        bound);
    return claim;
}

}  // namespace zel::platform
