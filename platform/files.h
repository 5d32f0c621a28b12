#pragma once
// File services over Windows-form paths. The throwing forms raise RuntimeError with the classic
// numbers (53 file not found, 75 path/file access error, 76 path not found).
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zel::platform {

// Copies src over dst (overwriting). The copy is written under a temporary name and renamed
// into place, so a program polling for dst never sees it half-written.
void CopyFile(const std::string& src, const std::string& dst);
// Writes `bytes` over dst as CopyFile writes its copy, failing with the same numbers (76 when
// dst's folder is missing): a document published from memory is a copy to its callers.
void WriteCopy(const std::string& dst, const std::string& bytes);
// Deletes a file; throws 53 when it does not exist.
void DeleteFile(const std::string& path);
// Deletes a file if it exists; false when it existed and could not be deleted.
bool TryDeleteFile(const std::string& path);
// Renames/moves a file; throws on failure (58 when the target exists and replace is false).
// Without `replace`, where the file system cannot rename exclusively, the file is linked under
// the new name and then unlinked under the old one: a failure between the two leaves both.
void RenameFile(const std::string& from, const std::string& to, bool replace = false);
// Gives the file `from` the name `to` without ever replacing what carries `to` (58 when
// something does) and without the file ever carrying both names, for a file whose reader
// takes it up by its new name and removes it. Where the file system refuses an exclusive
// rename, the name is tested and then given in one plain rename: only a writer that does not
// keep the caller's claims on the names can slip between the two.
void MoveToFreeName(const std::string& from, const std::string& to);
// Test seam: for the object's life the file system refuses renameat2's exclusive rename, and
// with `linksToo` hard links as well, as shares of several workstations (NFS, SMB, FAT) do.
class ScopedExclusiveRenameRefused {
public:
    explicit ScopedExclusiveRenameRefused(bool linksToo = false);
    ~ScopedExclusiveRenameRefused();
    ScopedExclusiveRenameRefused(const ScopedExclusiveRenameRefused&) = delete;
    ScopedExclusiveRenameRefused& operator=(const ScopedExclusiveRenameRefused&) = delete;

private:
    bool previousRename_;
    bool previousLink_;
};
// Makes one directory level; throws 75 when it already exists or cannot be made.
void MakeDirectory(const std::string& path);

// Names (not paths) of the entries of a folder that match a wildcard pattern ("*.req",
// "file?.dat"); the pattern is the last component of `pattern`, matched without regard to
// case. Directory order. Missing folder: empty list.
std::vector<std::string> ListDirectory(const std::string& pattern, bool foldersToo = false);
// The same, telling a folder that cannot be listed whole (missing, say, or an entry that cannot
// be looked at for a failure of the file system): nothing then.
std::optional<std::vector<std::string>> ListFolder(const std::string& pattern,
                                                   bool foldersToo = false);

bool FileExists(const std::string& path);
// Whether anything at all carries the name: a file, a folder, a link (dangling or not), a
// device. A link is not followed, so a name whose link points nowhere is still taken.
bool NameExists(const std::string& path);
// A regular file itself: a symbolic link (whatever it points to), a FIFO or a device is not one.
bool IsRegularFile(const std::string& path);
bool FolderExists(const std::string& path);
// Size in bytes, or -1 when the file does not exist.
long long FileSize(const std::string& path);
// What moves whenever a regular file's bytes change or another file takes its name: its device
// and inode, size, time of last change, and time of last status change (times in nanoseconds
// since 1970), which a program cannot set back as it can the time of last change.
struct FileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modified = 0;
    long long statusChanged = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at `path`, or nullopt when the name holds none.
std::optional<FileStamp> StampOfFile(const std::string& path);

// Whole file as bytes; throws 53 when missing.
std::string ReadWholeFile(const std::string& path);
// A file this program wrote into a folder that others can write too, read back: only a regular
// file itself, never through a link, and of at most `limit` bytes (a larger one is refused by
// its size, unread). Throws 53 when nothing carries the name (its folder missing included), 76
// when the path runs through a file, 75 for anything else under it; a failure to read what is
// there has a number of its own (67 descriptors exhausted, 70 access refused, 57 any other).
std::string ReadOwnFile(const std::string& path, std::size_t limit);
// Writes the bytes under a temporary name and renames into place; throws on failure. With
// `durable` the contents and the new name are on disk when it returns.
void WriteWholeFile(const std::string& path, const std::string& bytes, bool durable = false);

// Force a file's contents, or a folder's entries (files created, moved or deleted in it), to
// disk; throw when the file or folder cannot be opened or synced.
void SyncFile(const std::string& path);
void SyncFolder(const std::string& path);

// A text file written in pieces under its own name, for a file that carries a name its reader
// ignores while it is written. Opening makes a new, empty file under the name: whatever carried
// the name before (a leftover file, a link, a device) goes as a name and nothing is ever written
// through it; a folder of that name is a failure. Close forces the contents to disk before
// closing. Every failure throws (RuntimeError).
class TextFileWriter {
public:
    explicit TextFileWriter(const std::string& path);
    ~TextFileWriter();  // closes without forcing anything to disk
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    void Write(std::string_view bytes);
    void Close();

private:
    std::string path_;
    int fd_ = -1;
};

// Removes from `folder` (Windows form) the temporary files this program left on this host in
// a run that is over: names carrying TemporaryTagOfThisProgram() whose process is gone (or is
// this one: call at start, before the first write) and that no live writer holds (a machine
// that shares the folder may carry the same host name and process numbers). Another program's
// or host's temporary file, and one of a process still running, are never touched. Returns how
// many went.
int RemoveOwnLeftovers(const std::string& folder);

// Whether both names carry the very same file (one file under two names, as a hard link
// leaves it); a link under either name is not followed.
bool SameFile(const std::string& a, const std::string& b);

// Temp folder in Windows form with a trailing backslash ($TMPDIR, else /tmp).
std::string TempFolder();
// Station name (upper case, as the platform reports computer names).
std::string ComputerName();
// Full Windows-form path of the running program, and its folder (no trailing backslash).
std::string ProgramPath();
std::string ProgramFolder();
// Test seam: ProgramFolder() answers `folder` (Windows form) for the life of the object, so that
// a test can put files beside "the program" without touching the folder that every test of its
// binary shares.
class ScopedProgramFolder {
public:
    explicit ScopedProgramFolder(std::string folder);
    ~ScopedProgramFolder();
    ScopedProgramFolder(const ScopedProgramFolder&) = delete;
    ScopedProgramFolder& operator=(const ScopedProgramFolder&) = delete;

private:
    std::optional<std::string> previous_;
};
// File name of the running program without folder and extension ("Dulvan").
std::string ProgramName();

}  // namespace zel::platform
