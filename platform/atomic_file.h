#pragma once
// Reading and atomically replacing whole files at native paths.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace zel::platform::detail {

// 0 when read, else the errno of the failure (ENOENT: no such file; EISDIR: a folder; EINVAL:
// anything else that is not a regular file, such as a FIFO or a device).
int ReadNative(const std::string& nativePath, std::string& bytes);
// As ReadNative, for the regular file open as `fd`, read from its start whatever the
// descriptor's position (the descriptor stays open).
int ReadDescriptor(int fd, std::string& bytes);
// As ReadNative, for a file this program wrote into a folder that others can write as well: a
// symbolic link under the name is never followed (EINVAL), and a file of more than `limit`
// bytes is refused by its size before any of it is read (EFBIG).
int ReadOwnNative(const std::string& nativePath, std::string& bytes, std::size_t limit);

// The tail of every temporary name this process writes: ".~zel-" + program + "@" + host + "-"
// + process number + "-" + a number unique within the process. Program, host and process
// number let a later start tell its own leftovers from another writer's (the request folder is
// shared with the agent, possibly on another machine).
std::string TemporaryTail();
// The part of TemporaryTail() before the process number, for this program on this host.
std::string TemporaryTagOfThisProgram();

// 0, or the errno of the failure: all of `bytes` written to `fd`, and `fd`'s contents forced to
// disk; both go on when a signal cuts them short.
int WriteAll(int fd, std::string_view bytes);
int SyncDescriptor(int fd);
// Whether the native name itself (not what a link under it points to) carries the file of that
// device and inode.
bool NameCarries(const std::string& nativePath, unsigned long long dev, unsigned long long ino);

// Whether the folder of the native path exists (a path without a folder part: the current one).
bool ParentFolderExists(const std::string& nativePath);

// The temporaries ReplaceNative makes are held by their writer as platform/locks.h
// (HoldTemporary) describes.
// Writes `bytes` to a new file beside `nativePath` (a name no poller matches: the target name,
// cut short where it must be, followed by TemporaryTail()) and renames it over the
// target, so readers see the old or the new document, never a part. With `durable` the new
// contents and the rename are forced to disk before returning, so a power loss cannot take
// back a write the caller acted on.
// Returns 0 or the errno of the failure.
int ReplaceNative(const std::string& nativePath, const std::string& bytes, bool durable = false);

}  // namespace zel::platform::detail
