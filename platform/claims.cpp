#include "platform/claims.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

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
// and a write lock needs a descriptor open for writing). It is never removed: a new one would
// split the claims.

// Each claim locks two bytes of the claims file: one for the claimed file itself (its inode
// number, below kNameBytes), so that a claim follows its file through a rename, and one for
// the name it was claimed under (a digest of the name, from kNameBytes on), so that a new file
// put under a name that is being answered waits until that answer is done.
constexpr off_t kNameBytes = off_t{1} << 62;

off_t NameByte(const std::string& native) {
    const auto slash = native.find_last_of('/');
    std::uint64_t h = 14695981039346656037ULL;  // FNV-1a: the same on every machine
    for (std::size_t i = slash == std::string::npos ? 0 : slash + 1; i < native.size(); ++i) {
        h ^= static_cast<unsigned char>(LowerCase(native[i]));
        h *= 1099511628211ULL;
    }
    return kNameBytes + static_cast<off_t>(h & (std::uint64_t(kNameBytes) - 1));
}

off_t FileByte(unsigned long long ino) {
    return static_cast<off_t>(ino & (std::uint64_t(kNameBytes) - 1));
}

// A new claims file under `path`, open for writing, or -1 with errno set (EEXIST: another
// claimer made it first). It is made under a name of its own and opened up to every user past
// the umask before it gets its name: made in place, another user's claimer could meet it while
// only its maker may write it, and claim nothing at all.
int MakeClaimsFile(const std::string& path) {
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    const std::string own = path + detail::TemporaryTail();
    const int fd = ::open(own.c_str(), kFlags, 0666);
    if (fd < 0) return -1;
    ::fchmod(fd, 0666);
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
    const int made = ::open(path.c_str(), kFlags, 0666);
    if (made >= 0) ::fchmod(made, 0666);
    return made;
}

// The claims file in the folder `nativeFolder` (that of the claimed file when empty), open for
// writing; -1 with errno set when it
// cannot be had. Whoever makes it lets every user write it. Anything but a regular file under
// its name (a link, a FIFO) was never anyone's claims file, since nobody opens one through a
// link: it goes as a name and the file is made anew.
int OpenClaimsFile(const std::string& native, const std::string& nativeFolder) {
    const auto slash = native.find_last_of('/');
    const std::string path =
        (!nativeFolder.empty()
             ? nativeFolder + "/"
             : (slash == std::string::npos ? std::string() : native.substr(0, slash + 1))) +
        FileClaim::kClaimsFile;
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 100; ++attempt) {
        int fd = ::open(path.c_str(), kFlags);
        const int opening = errno;
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            // One its maker could not open up to every user (it died first, or an earlier
            // version made it) is opened up by its maker now.
            if ((st.st_mode & 0666) != 0666 && st.st_uid == ::geteuid()) ::fchmod(fd, 0666);
            return fd;
        }
        if (fd >= 0) ::close(fd);
        if (fd < 0 && opening == ENOENT) {
            fd = MakeClaimsFile(path);
            if (fd >= 0) return fd;
            if (errno == EEXIST) continue;  // made meanwhile by another claimer
            return -1;
        }
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) continue;  // gone meanwhile
            return -1;
        }
        if (S_ISREG(st.st_mode)) {
            if (fd >= 0) continue;
            errno = opening;  // the claims file, but not ours to write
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

}  // namespace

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
        outcome_ = errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EISDIR
                       ? Outcome::Gone
                       : Outcome::Unavailable;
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
    lockFd_ = OpenClaimsFile(native_, nativeFolder);
    if (lockFd_ < 0) {
        problem_ = errno;
        Release();
        outcome_ = Outcome::Unavailable;
        return;
    }
    int e = detail::LockByte(lockFd_, F_WRLCK, NameByte(native_));
    if (e == 0) e = detail::LockByte(lockFd_, F_WRLCK, FileByte(ino_));
    if (e != 0) {
        Release();
        problem_ = e;
        outcome_ = detail::LockRefused(e) ? Outcome::Held : Outcome::Unavailable;
        return;
    }
    // Between the open and the lock the holder before us may have finished with the file and
    // taken it away; what carries the name now is another file or none.
    if (!detail::NameCarries(native_, dev_, ino_)) {
        Release();
        outcome_ = Outcome::Gone;
        return;
    }
    outcome_ = Outcome::Claimed;
}

FileClaim::~FileClaim() { Release(); }

FileClaim::FileClaim(FileClaim&& other) noexcept
    : fd_(other.fd_),
      lockFd_(other.lockFd_),
      outcome_(other.outcome_),
      problem_(other.problem_),
      native_(std::move(other.native_)),
      dev_(other.dev_),
      ino_(other.ino_) {
    other.fd_ = -1;
    other.lockFd_ = -1;
    other.outcome_ = Outcome::None;
}

FileClaim& FileClaim::operator=(FileClaim&& other) noexcept {
    if (this != &other) {
        Release();
        fd_ = other.fd_;
        lockFd_ = other.lockFd_;
        outcome_ = other.outcome_;
        problem_ = other.problem_;
        native_ = std::move(other.native_);
        dev_ = other.dev_;
        ino_ = other.ino_;
        other.fd_ = -1;
        other.lockFd_ = -1;
        other.outcome_ = Outcome::None;
    }
    return *this;
}

void FileClaim::Release() noexcept {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing the only descriptor of the lock releases it
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    lockFd_ = -1;
    outcome_ = Outcome::None;
}

ClaimedNewFile::ClaimedNewFile(const std::string& path, const std::string& claimsFolder)
    : path_(path), native_(NativePath(path)) {
    if (!detail::ParentFolderExists(native_)) RaiseFileError(ENOTDIR, "Open");
    NoteFileChange();
    // Never through a link, and never over anything: the name is this order's only when it
    // was free.
    const int fd =
        ::open(native_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errno == EEXIST) return;
        RaiseFileError(errno, "Open");
    }
    struct stat made;
    if (::fstat(fd, &made) != 0) {
        const int e = errno;
        ::close(fd);
        RaiseFileError(e, "Open");
    }
    // Until the claim is had, someone clearing leftovers may take the new, empty file for one
    // (and remove it, or hold it to look). Then the name is not ours after all.
    claim_ = FileClaim(path, claimsFolder);
    const bool held = claim_.Claimed() || claim_.Result() == FileClaim::Outcome::Unavailable;
    if (!held || !detail::NameCarries(native_, made.st_dev, made.st_ino)) {
        claim_.Release();
        ::close(fd);
        return;
    }
    fd_ = fd;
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
    if (fd_ < 0) RaiseFileError(EBADF, "Print");
    NoteFileChange();
    if (const int e = detail::WriteAll(fd_, bytes); e != 0) RaiseFileError(e, "Print");
}

void ClaimedNewFile::Sync() {
    if (fd_ < 0) RaiseFileError(EBADF, "Close");
    const int e = detail::SyncDescriptor(fd_);
    if (e != 0) RaiseFileError(e, "Close");
}

void ClaimedNewFile::Publish(const std::string& finalPath) {
    if (fd_ < 0) RaiseFileError(EBADF, "Name");
    struct stat made;
    // Only a holder that does not follow the claims could have put another file here.
    if (::fstat(fd_, &made) != 0 || !detail::NameCarries(native_, made.st_dev, made.st_ino))
        RaiseFileError(EINVAL, "Name");
    MoveToFreeName(path_, finalPath);
    keep_ = true;
    claim_.Release();
    const int fd = fd_;
    fd_ = -1;
    ::close(fd);
}

std::string FileClaim::ReadClaimed() const {
    if (!Claimed()) RaiseFileError(EBADF, "ReadClaimed");
    std::string bytes;
    if (const int e = detail::ReadDescriptor(fd_, bytes); e != 0) RaiseFileError(e, "ReadClaimed");
    return bytes;
}

bool FileClaim::DeleteIfCarried() {
    if (!Claimed() || !detail::NameCarries(native_, dev_, ino_)) return false;
    NoteFileChange();
    if (::unlink(native_.c_str()) != 0) {
        if (errno == ENOENT) return false;
        RaiseFileError(errno, "Kill");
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
