/*
 * Takes a per-machine lock by binding a Unix stream socket to an abstract name built from the
 * program name. The bound descriptor in fd_ is the lock; closing it in Release or the destructor
 * frees it.
 */
#include "agent/single_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace zel::agent {

SingleInstance::~SingleInstance() { Release(); }

std::string SingleInstance::LockName(const std::string& name) { return "net.zel.mutex/" + name; }

bool SingleInstance::Acquire(const std::string& name, std::string* why) {
    // A second Acquire while the lock is held succeeds without binding again.
    if (fd_ >= 0) return true;
    auto fail = [&](int error) {
        if (why)
            *why = error == EADDRINUSE ? "another " + name + " already runs on this machine"
                                       : "the one-instance lock " + LockName(name) +
                                             " cannot be made: " + std::strerror(error);
        return false;
    };
    // The abstract namespace has no file to go stale; the close-on-exec flag keeps a started
    // child from inheriting the lock.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(errno);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string id = LockName(name);
    // A name longer than sun_path, less its leading zero byte, is cut to fit.
    std::size_t len = std::min(id.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, id.data(), len);  // sun_path[0] == 0: abstract
    // The length counts only the name's bytes, because abstract names are compared over that exact
    // length.
    auto addrLen = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + len);
    // The bind fails with EADDRINUSE while another process holds the name, and fail turns that
    // into the "already runs" sentence.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), addrLen) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(error);
    }
    fd_ = fd;
    return true;
}

void SingleInstance::Release() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 makes Held false and a repeated Release close nothing.
    fd_ = -1;
}

}  // namespace zel::agent
