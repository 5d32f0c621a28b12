#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/atomic_file.h"
#include "platform/convert.h"
#include "platform/error.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "platform/seams.h"

namespace zel::platform {
namespace {

[[noreturn]] void Fail(int e, const std::string& source, const std::string& path) {
    RaiseFileError(e, source, {}, path);
}

// Whether the native name `native` itself (not what a link under it points to) carries the very
// file `held` was taken of.
bool NameCarries(const std::string& native, const struct stat& held) {
    return detail::NameCarries(native, held.st_dev, held.st_ino);
}

bool StatNative(const std::string& w, struct stat& st) {
    try {
        return ::stat(NativePath(w).c_str(), &st) == 0;
    } catch (const RuntimeError&) {
        return false;
    }
}

bool ParentExists(const std::string& native) { return detail::ParentFolderExists(native); }

bool WildMatch(const char* p, const char* s) {
    // Iterative '*' / '?' matcher without regard to case.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*s) {
        if (*p == '?' || (*p && *p != '*' && LowerCase(*p) == LowerCase(*s))) {
            ++p;
            ++s;
        } else if (*p == '*') {
            star = p++;
            resume = s;
        } else if (star) {
            p = star + 1;
            s = ++resume;
        } else {
            return false;
        }
    }
    while (*p == '*') ++p;
    return *p == 0;
}

}  // namespace

void CopyFile(const std::string& src, const std::string& dst) {
    std::string from = NativePath(src);
    std::string bytes;
    int e = detail::ReadNative(from, bytes);
    if (e != 0) Fail(e, "FileCopy", src);
    WriteCopy(dst, bytes);
}

void WriteCopy(const std::string& dst, const std::string& bytes) {
    std::string to = NativePath(dst);
    if (!ParentExists(to)) Fail(ENOTDIR, "FileCopy", dst);
    // Forced to disk: callers delete the source (a request) right after publishing its copy
    // (an answer, an archive copy), and a power loss must not leave the copy empty.
    int e = detail::ReplaceNative(to, bytes, true);
    if (e != 0) Fail(e, "FileCopy", dst);
}

void DeleteFile(const std::string& path) {
    std::string p = NativePath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail(ENOENT, "Kill", path);
    NoteFileChange();
    if (::unlink(p.c_str()) != 0) Fail(errno, "Kill", path);
}

bool TryDeleteFile(const std::string& path) {
    try {
        std::string p = NativePath(path);
        NoteFileChange();
        return ::unlink(p.c_str()) == 0 || errno == ENOENT;
    } catch (const RuntimeError&) {
        return false;
    }
}

namespace {

// What the file system refuses here by the tests' choice (ScopedExclusiveRenameRefused).
bool gRefuseExclusiveRename = false;
bool gRefuseLink = false;

// 0, or the errno of renameat2's exclusive rename (EINVAL: the file system cannot do it).
int RenameExclusively(const std::string& a, const std::string& b) {
    if (gRefuseExclusiveRename) return EINVAL;
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
}

bool ExclusiveRenameRefused(int e) { return e == EINVAL || e == ENOSYS || e == ENOTSUP; }

// Where the exclusive rename is refused: the name tested, then one plain rename.
void TestThenRename(const std::string& a, const std::string& b, const std::string& from,
                    const std::string& to) {
    struct stat st;
    if (::lstat(b.c_str(), &st) == 0) Fail(EEXIST, "Name", to);
    if (::rename(a.c_str(), b.c_str()) != 0) Fail(errno, "Name", from);
}

}  // namespace

void RenameFile(const std::string& from, const std::string& to, bool replace) {
    std::string a = NativePath(from);
    std::string b = NativePath(to);
    NoteFileChange();
    if (!replace) {
        // Never replaces an existing target, even against a racing writer.
        int e = RenameExclusively(a, b);
        if (e == 0) return;
        if (!ExclusiveRenameRefused(e)) Fail(e, "Name", e == EEXIST ? to : from);
        // The file system cannot rename exclusively: a hard link is just as exclusive.
        if (!gRefuseLink && ::link(a.c_str(), b.c_str()) == 0) {
            NoteFileChange();
            if (::unlink(a.c_str()) != 0) Fail(errno, "Name", from);
            return;
        }
        e = gRefuseLink ? EPERM : errno;
        if (e != EPERM && e != ENOTSUP && e != EOPNOTSUPP) Fail(e, "Name", to);
        // Neither (e.g. a FAT share): test, then rename; only a racing writer can slip between.
        TestThenRename(a, b, from, to);
        return;
    }
    if (::rename(a.c_str(), b.c_str()) != 0) Fail(errno, "Name", from);
}

void MoveToFreeName(const std::string& from, const std::string& to) {
    const std::string a = NativePath(from);
    const std::string b = NativePath(to);
    NoteFileChange();
    const int e = RenameExclusively(a, b);
    if (e == 0) return;
    if (!ExclusiveRenameRefused(e)) Fail(e, "Name", e == EEXIST ? to : from);
    TestThenRename(a, b, from, to);
}

ScopedExclusiveRenameRefused::ScopedExclusiveRenameRefused(bool linksToo)
    : previousRename_(gRefuseExclusiveRename), previousLink_(gRefuseLink) {
    gRefuseExclusiveRename = true;
    gRefuseLink = linksToo;
}

ScopedExclusiveRenameRefused::~ScopedExclusiveRenameRefused() {
    gRefuseExclusiveRename = previousRename_;
    gRefuseLink = previousLink_;
}

void MakeDirectory(const std::string& path) {
    std::string p = NativePath(path);
    NoteFileChange();
    if (::mkdir(p.c_str(), 0777) != 0) {
        int e = errno;
        if (e == EEXIST)
            throw RuntimeError(err::kPathFileAccess, "MkDir", "Path/File access error: " + path,
                               path);
        if (e == ENOENT) Fail(ENOTDIR, "MkDir", path);
        Fail(e, "MkDir", path);
    }
}

std::vector<std::string> ListDirectory(const std::string& pattern, bool foldersToo) {
    return ListFolder(pattern, foldersToo).value_or(std::vector<std::string>{});
}

std::optional<std::vector<std::string>> ListFolder(const std::string& pattern, bool foldersToo) {
    std::vector<std::string> out;
    // Windows reads "PARTIAB " as "PARTIAB" here as everywhere.
    const std::string trimmed = DropTrailingBlanksAndPeriods(pattern);
    std::string folder = FolderPart(trimmed);
    std::string pat = FileNamePart(trimmed);
    if (pat.empty()) pat = "*";
    if (pat == "*.*") pat = "*";
    std::string native;
    try {
        native = folder.empty()
                     ? std::string(".")
                     : NativePath(folder.size() == 2 && folder[1] == ':' ? folder + "\\" : folder);
    } catch (const RuntimeError&) {
        return std::nullopt;
    }
    DIR* d = ::opendir(native.c_str());
    if (!d) return std::nullopt;
    // A listing cut short (an I/O error, an entry that cannot be looked at) is no listing: a
    // caller that removes what a listing does not name must never act on part of one.
    bool whole = true;
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            whole = errno == 0;
            break;
        }
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (!WildMatch(pat.c_str(), e->d_name)) continue;
        struct stat st;
        std::string full = native + "/" + e->d_name;
        if (::stat(full.c_str(), &st) != 0) {
            // Gone since, or a link that leads nowhere: no entry of the listing.
            if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
            whole = false;
            break;
        }
        if (S_ISDIR(st.st_mode) && !foldersToo) continue;
        if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) continue;
        out.push_back(e->d_name);
    }
    ::closedir(d);
    if (!whole) return std::nullopt;
    return out;
}

bool FileExists(const std::string& path) {
    struct stat st;
    return StatNative(path, st) && S_ISREG(st.st_mode);
}

bool NameExists(const std::string& path) {
    try {
        struct stat st;
        return ::lstat(NativePath(path).c_str(), &st) == 0;
    } catch (const RuntimeError&) {
        return false;
    }
}

bool IsRegularFile(const std::string& path) {
    try {
        struct stat st;
        return ::lstat(NativePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    } catch (const RuntimeError&) {
        return false;
    }
}

bool FolderExists(const std::string& path) {
    struct stat st;
    return StatNative(path, st) && S_ISDIR(st.st_mode);
}

long long FileSize(const std::string& path) {
    struct stat st;
    if (!StatNative(path, st) || !S_ISREG(st.st_mode)) return -1;
    return static_cast<long long>(st.st_size);
}

std::optional<FileStamp> StampOfFile(const std::string& path) {
    struct stat st;
    if (!StatNative(path, st) || !S_ISREG(st.st_mode)) return std::nullopt;
    auto ns = [](const struct timespec& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
    };
    return FileStamp{static_cast<unsigned long long>(st.st_dev),
                     static_cast<unsigned long long>(st.st_ino), static_cast<long long>(st.st_size),
                     ns(st.st_mtim), ns(st.st_ctim)};
}

std::string ReadWholeFile(const std::string& path) {
    std::string bytes;
    int e = detail::ReadNative(NativePath(path), bytes);
    if (e != 0) Fail(e, "ReadWholeFile", path);
    return bytes;
}

std::string ReadOwnFile(const std::string& path, std::size_t limit) {
    std::string bytes;
    const int e = detail::ReadOwnNative(NativePath(path), bytes, limit);
    if (e == 0) return bytes;
    if (e == ENOENT || e == ENOTDIR) Fail(e, "ReadOwnFile", path);
    // Under the name, but not a file this program wrote: a link, a folder, a device, a giant.
    if (e == EINVAL || e == EFBIG || e == EISDIR || e == ENXIO) Fail(EINVAL, "ReadOwnFile", path);
    // The file system failed to read it, which says nothing of what it holds.
    if (e == EMFILE || e == ENFILE)
        throw RuntimeError(err::kTooManyFiles, "ReadOwnFile", "Too many files");
    const bool named = e == EACCES || e == EPERM || e == EROFS || e == ENOSPC;
    Fail(named ? e : EIO, "ReadOwnFile", path);
}

void WriteWholeFile(const std::string& path, const std::string& bytes, bool durable) {
    std::string p = NativePath(path);
    if (!ParentExists(p)) Fail(ENOTDIR, "WriteWholeFile", path);
    int e = detail::ReplaceNative(p, bytes, durable);
    if (e != 0) Fail(e, "WriteWholeFile", path);
}

namespace {

// The process number of a temporary name of this program and host ("<tag><pid>-<n>" at the
// end of the name), or 0.
pid_t LeftoverProcess(const std::string& name) {
    const std::string& tag = detail::TemporaryTagOfThisProgram();
    const auto at = name.rfind(tag);
    if (at == std::string::npos || at == 0) return 0;
    std::size_t i = at + tag.size();
    long long pid = 0;
    std::size_t digits = 0;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9' && digits < 10) {
        pid = pid * 10 + (name[i++] - '0');
        ++digits;
    }
    if (digits == 0 || i >= name.size() || name[i] != '-' || ++i == name.size()) return 0;
    for (; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9') return 0;
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

bool ProcessGone(pid_t pid) {
    if (pid == ::getpid()) return true;  // an earlier run that had our number
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Writes all of `bytes` to `fd`, the file service's "Print" on `path`, retried when a signal
// cuts a write short.
void WriteWhole(int fd, std::string_view bytes, const std::string& path) {
    if (fd < 0) Fail(EBADF, "Print", path);
    NoteFileChange();
    if (const int e = detail::WriteAll(fd, bytes); e != 0) Fail(e, "Print", path);
}

// Removes a temporary that looks left over by its name, unless a live writer still holds it.
bool RemoveLeftover(const std::string& full) {
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat opened;
    const int taken = detail::TakeLeftover(fd);
    // Held from here until closed: its writer cannot take it up again meanwhile.
    const bool doomed = taken >= 0 && ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
                        NameCarries(full, opened);
    const bool removed = doomed && ::unlink(full.c_str()) == 0;
    ::close(fd);
    return removed;
}

}  // namespace

int RemoveOwnLeftovers(const std::string& folder) {
    std::string native;
    try {
        native = NativePath(folder);
    } catch (const RuntimeError&) {
        return 0;
    }
    DIR* d = ::opendir(native.c_str());
    if (!d) return 0;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(d)) {
        const pid_t pid = LeftoverProcess(e->d_name);
        if (pid == 0 || !ProcessGone(pid)) continue;
        struct stat st;
        const std::string full = native + "/" + e->d_name;
        if (::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) doomed.push_back(full);
    }
    ::closedir(d);
    int removed = 0;
    for (const auto& full : doomed)
        if (RemoveLeftover(full)) ++removed;
    return removed;
}

void SyncFile(const std::string& path) {
    const std::string p = NativePath(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail(errno, "SyncFile", path);
    const int e = detail::SyncDescriptor(fd);
    ::close(fd);
    if (e != 0) Fail(e, "SyncFile", path);
}

void SyncFolder(const std::string& path) {
    const std::string p = NativePath(path);
    const int fd = ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Fail(errno, "SyncFolder", path);
    const int e = detail::SyncDescriptor(fd);
    ::close(fd);
    if (e != 0) Fail(e, "SyncFolder", path);
}

TextFileWriter::TextFileWriter(const std::string& path) : path_(path) {
    const std::string p = NativePath(path);
    if (!ParentExists(p)) Fail(ENOTDIR, "Open", path);
    NoteFileChange();
    // The folder may be writable by others: a name planted there as a link must never carry
    // our bytes to its target, nor a hard link into another file. So the file is always a new
    // one; what held the name before goes as a name (a link itself, never what it points to).
    // Someone racing us with new names only makes us try again, a bounded number of times.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fd_ = ::open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ >= 0) return;
        if (errno != EEXIST) Fail(errno, "Open", path);
        struct stat st;
        if (::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Fail(EISDIR, "Open", path);
        NoteFileChange();
        if (::unlink(p.c_str()) != 0 && errno != ENOENT) Fail(errno, "Open", path);
    }
    Fail(EEXIST, "Open", path);
}

TextFileWriter::~TextFileWriter() {
    if (fd_ >= 0) ::close(fd_);
}

void TextFileWriter::Write(std::string_view bytes) { WriteWhole(fd_, bytes, path_); }

void TextFileWriter::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    const int e = detail::SyncDescriptor(fd);
    if (::close(fd) != 0 && e == 0) Fail(errno, "Close", path_);
    if (e != 0) Fail(e, "Close", path_);
}

bool SameFile(const std::string& a, const std::string& b) {
    try {
        struct stat sa;
        return ::lstat(NativePath(a).c_str(), &sa) == 0 && NameCarries(NativePath(b), sa);
    } catch (const RuntimeError&) {
        return false;
    }
}

std::string TempFolder() {
    const char* t = std::getenv("TMPDIR");
    std::string dir = (t && *t) ? t : "/tmp";
    std::string w = WindowsPath(dir);
    if (w.empty() || w.back() != '\\') w += '\\';
    return w;
}

std::string ComputerName() {
    // COMPUTERNAME lets a site (or a test) name the station as its business system knows it.
    if (const char* c = std::getenv("COMPUTERNAME"); c && *c) return c;
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0) return "LOCALHOST";
    std::string name = buf;
    if (auto dot = name.find('.'); dot != std::string::npos) name.resize(dot);
    return UpperCase(name);
}

std::string ProgramPath() {
    char buf[PATH_MAX + 1] = {};
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return {};
    return WindowsPath(std::string(buf, static_cast<std::size_t>(n)));
}

namespace {
std::optional<std::string>& ProgramFolderInPlace() {
    static std::optional<std::string> folder;
    return folder;
}
}  // namespace

std::string ProgramFolder() {
    if (const auto& folder = ProgramFolderInPlace()) return *folder;
    return FolderPart(ProgramPath());
}

ScopedProgramFolder::ScopedProgramFolder(std::string folder)
    : previous_(std::exchange(ProgramFolderInPlace(), std::move(folder))) {}

ScopedProgramFolder::~ScopedProgramFolder() { ProgramFolderInPlace() = std::move(previous_); }

std::string ProgramName() {
    std::string name = FileNamePart(ProgramPath());
    if (auto dot = name.rfind('.'); dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace zel::platform
