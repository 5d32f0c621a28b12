#include "platform/process_note.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/atomic_file.h"

namespace zel::platform {
namespace {

// Two pages: the scope in the first, the text in the second, each a length and its bytes.
constexpr std::size_t kPage = 4096;
constexpr std::size_t kNoteSize = 2 * kPage;
constexpr const char* kEnding = ".note";
static_assert(kProcessNoteCapacity + sizeof(std::uint32_t) <= kPage);

struct OwnNote {
    int fd = -1;
    unsigned char* map = nullptr;
    std::string path;
};

OwnNote& Own() {
    static OwnNote note;
    return note;
}

std::mutex& OwnMutex() {
    static std::mutex m;
    return m;
}

// A folder of the user's own, in memory: made as needed, and used only when it is a folder
// (not a link) that belongs to this user, so another user cannot plant or read notes.
std::string NotesFolder() {
    std::string base = "/dev/shm";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/')
        base = runtime;
    const std::string folder = base + "/zel-notes-" + std::to_string(::getuid());
    ::mkdir(folder.c_str(), 0700);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 0077) != 0)
        return {};
    return folder;
}

std::uint32_t LengthAt(const unsigned char* bytes) {
    std::uint32_t n = 0;
    std::memcpy(&n, bytes, sizeof n);
    return n;
}

// The field at `page` of a note's bytes; false when it is not one a note holds.
bool FieldOf(const std::string& bytes, std::size_t page, std::string& out) {
    if (bytes.size() < page + sizeof(std::uint32_t)) return false;
    const std::uint32_t n = LengthAt(reinterpret_cast<const unsigned char*>(bytes.data()) + page);
    if (n > kProcessNoteCapacity || bytes.size() < page + sizeof n + n) return false;
    out.assign(bytes, page + sizeof n, n);
    return true;
}

// The note at `full` when its process has ended and no other start took it up first: its
// text when it belongs to `scope` (the file removed), nothing otherwise.
void TakeUp(const std::string& full, const std::string& scope, std::vector<std::string>& texts) {
    const int fd = ::open(full.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    // Held: its process still runs. Gone from its name: another start took it up.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !detail::NameCarries(full, st.st_dev, st.st_ino)) {
        ::close(fd);
        return;
    }
    std::string bytes(kNoteSize, '\0');
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    std::string owner;
    std::string text;
    const bool readable = FieldOf(bytes, 0, owner) && FieldOf(bytes, kPage, text);
    // A note of another scope is left to that scope's next start, unless it tells nothing.
    if (readable && !text.empty() && owner != scope) {
        ::close(fd);
        return;
    }
    // A note cut short or damaged tells nothing; it goes all the same.
    if (readable && !text.empty()) texts.push_back(text);
    ::unlink(full.c_str());
    ::close(fd);
}

void SetText(unsigned char* map, std::string_view text) {
    unsigned char* const field = map + kPage;
    const std::uint32_t none = 0;
    // Cleared before the bytes change: an end in between leaves a clear note, never a mixed one.
    std::memcpy(field, &none, sizeof none);
    if (text.empty() || text.size() > kProcessNoteCapacity) return;
    std::memcpy(field + sizeof none, text.data(), text.size());
    const auto n = static_cast<std::uint32_t>(text.size());
    std::memcpy(field, &n, sizeof n);
}

}  // namespace

std::vector<std::string> OpenProcessNote(const std::string& scope) {
    std::vector<std::string> texts;
    if (scope.size() > kProcessNoteCapacity) return texts;
    const std::string folder = NotesFolder();
    if (folder.empty()) return texts;
    CloseProcessNote();
    if (DIR* d = ::opendir(folder.c_str())) {
        std::vector<std::string> names;
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > std::strlen(kEnding) &&
                name.compare(name.size() - std::strlen(kEnding), std::string::npos, kEnding) == 0)
                names.push_back(name);
        }
        ::closedir(d);
        for (const std::string& name : names) TakeUp(folder + "/" + name, scope, texts);
    }

    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::string path =
        folder + "/" + std::to_string(::getpid()) + "-" + std::to_string(now) + kEnding;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return texts;
    void* map = MAP_FAILED;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::ftruncate(fd, kNoteSize) == 0)
        map = ::mmap(nullptr, kNoteSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::unlink(path.c_str());
        ::close(fd);
        return texts;
    }
    auto* bytes = static_cast<unsigned char*>(map);
    const auto n = static_cast<std::uint32_t>(scope.size());
    std::memcpy(bytes, &n, sizeof n);
    std::memcpy(bytes + sizeof n, scope.data(), scope.size());
    std::lock_guard<std::mutex> lock(OwnMutex());
    Own() = OwnNote{fd, bytes, path};
    return texts;
}

void SetProcessNote(std::string_view text) noexcept {
    std::lock_guard<std::mutex> lock(OwnMutex());
    if (Own().map) SetText(Own().map, text);
}

void ClearProcessNote() noexcept { SetProcessNote({}); }

void CloseProcessNote() noexcept {
    std::lock_guard<std::mutex> lock(OwnMutex());
    OwnNote& note = Own();
    if (!note.map) return;
    SetText(note.map, {});
    ::munmap(note.map, kNoteSize);
    ::unlink(note.path.c_str());
    ::close(note.fd);
    note = OwnNote{};
}

}  // namespace zel::platform
