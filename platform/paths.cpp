/*
 * Maps Windows-style paths (drive letters, UNC host and share, relative names) to native POSIX
 * paths and back, and splits, joins and expands them as strings. NativePath picks a root from the
 * environment (ZEL_UNC_ROOT for UNC paths, ZEL_DRIVE_<letter> for drives, "/" for Z:) and hands
 * the components to Resolve. Resolve drops "." and ".." lexically and then finds each existing
 * component in its folder without regard to case, through MatchComponent and the folder index.
 * WindowsPath does the reverse mapping, and Split, AppendParts and Join serve ExpandFileName,
 * which never touches the disk.
 */
#include "platform/paths.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/convert.h"
#include "platform/error.h"
#include "platform/folder_index.h"

namespace zel::platform {
namespace {

bool IsSep(char c) { return c == '\\' || c == '/'; }

bool IsDrivePrefix(const std::string& p) {
    return p.size() >= 2 && p[1] == ':' && std::isalpha(static_cast<unsigned char>(p[0]));
}

// Two leading separators of either kind make a UNC path, so "//h/s" counts as well as "\\h\s".
bool IsUnc(const std::string& p) { return p.size() >= 2 && IsSep(p[0]) && IsSep(p[1]); }

struct SplitPath {
    std::string root;  // "X:\", "\\host\share\" or "/"; empty for a relative path
    char sep = '\\';
    std::vector<std::string> parts;
};

// A ".." with nothing left to pop is dropped, so the parts never climb above the root: "a\..\..\b"
// gives just ["b"].
void AppendParts(const std::string& s, std::size_t from, std::vector<std::string>& parts) {
    std::string cur;
    auto flush = [&] {
        if (cur.empty() || cur == ".") {
        } else if (cur == "..") {
            if (!parts.empty()) parts.pop_back();
        } else {
            parts.push_back(cur);
        }
        cur.clear();
    };
    for (std::size_t i = from; i < s.size(); ++i) {
        if (IsSep(s[i]))
            flush();
        else
            cur += s[i];
    }
    flush();
}

// For a UNC path, at most two names after the leading pair form the root, and empty names are
// skipped. "\\h\s\x" gives root "\\h\s\" and parts ["x"].
SplitPath Split(const std::string& p) {
    SplitPath out;
    std::size_t from = 0;
    if (IsUnc(p)) {
        // Host and share form the root; ".." never climbs above them.
        std::vector<std::string> hostShare;
        std::size_t i = 2;
        for (int n = 0; n < 2 && i <= p.size(); ++n) {
            std::size_t j = i;
            while (j < p.size() && !IsSep(p[j])) ++j;
            if (j > i) hostShare.push_back(p.substr(i, j - i));
            // i can pass the end by one when the share name ends the string, which is why from is
            // clamped below.
            i = j + 1;
        }
        out.root = "\\\\";
        for (const auto& h : hostShare) out.root += h + "\\";
        from = std::min(i, p.size());
    } else if (IsDrivePrefix(p)) {
        // "X:foo" is rooted at "X:\" too: there is no per-drive current folder.
        out.root = p.substr(0, 2) + "\\";
        from = 2;
    } else if (!p.empty() && p[0] == '/') {
        out.root = "/";
        out.sep = '/';
        from = 1;
    }
    AppendParts(p, from, out.parts);
    return out;
}

std::string Join(const SplitPath& s, bool trailing) {
    std::string out = s.root;
    for (std::size_t i = 0; i < s.parts.size(); ++i) {
        if (i) out += s.sep;
        out += s.parts[i];
    }
    // With no parts the root already ends in a separator, so none is added.
    if (trailing && !s.parts.empty()) out += s.sep;
    return out;
}

// Unlike AppendParts, this keeps "." and ".." so that Resolve applies them against its own root.
std::vector<std::string> SplitComponents(const std::string& s, std::size_t from) {
    std::vector<std::string> out;
    std::string cur;
    for (std::size_t i = from; i < s.size(); ++i) {
        if (IsSep(s[i])) {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += s[i];
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

[[noreturn]] void Unmappable(const std::string& path, const std::string& why) {
    throw RuntimeError(err::kPathNotFound, "NativePath",
                       "Path not found: " + path + " (" + why + ")", path);
}

bool Exists(const std::string& p) {
    struct stat st;
    // lstat, so a dangling link still counts as a name that exists.
    return ::lstat(p.c_str(), &st) == 0;
}

// Finds `name` in folder `dir` without regard to case; the exact spelling wins.
bool MatchComponent(const std::string& dir, const std::string& name, std::string& found) {
    std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
    if (Exists(exact)) {
        found = name;
        return true;
    }
    // The folder index is asked only when the exact spelling is absent, so the exact spelling
    // always wins.
    return detail::FindNameWithoutCase(dir, name, found);
}

std::string Resolve(std::string root, const std::vector<std::string>& comps) {
    // Lexical "." and "..", never above the root, so a request path cannot climb out of it.
    std::vector<std::string> clean;
    for (const auto& c : comps) {
        if (c == ".") continue;
        if (c == "..") {
            if (!clean.empty()) clean.pop_back();
            continue;
        }
        clean.push_back(c);
    }
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    std::string cur = root;
    // Once one component is not found, a missing folder can hold nothing, so later components are
    // kept as spelled and not looked up.
    bool existing = true;
    for (const auto& c : clean) {
        std::string name = c;
        if (existing) {
            std::string found;
            if (MatchComponent(cur, c, found))
                name = found;
            else
                existing = false;
        }
        cur = (cur == "/") ? "/" + name : cur + "/" + name;
    }
    return cur;
}

}  // namespace

// As Windows does, the last component of a path loses its trailing blanks and periods unless
// the path ends in a separator: "\\srv\QMRLINK\DB\PARTIAB " names the file "PARTIAB". "." and
// ".." keep theirs; a last component of nothing but blanks and periods goes away.
std::string DropTrailingBlanksAndPeriods(const std::string& path) {
    if (path.empty() || IsSep(path.back())) return path;
    const std::size_t start = path.find_last_of("\\/") + 1;  // npos + 1 == 0
    const std::string last = path.substr(start);
    if (last == "." || last == "..") return path;
    // "PARTIAB ." keeps "PARTIAB". A name of only blanks and periods finds nothing to keep and is
    // cut back to its folder.
    const std::size_t keep = last.find_last_not_of(" .");
    return path.substr(0, keep == std::string::npos ? start : start + keep + 1);
}

std::string NativePath(const std::string& windowsPath) {
    if (windowsPath.empty()) Unmappable(windowsPath, "empty path");
    // A single leading '/' is already a native path: it is resolved from "/" and keeps its
    // trailing blanks and periods.
    if (windowsPath[0] == '/' && !(windowsPath.size() >= 2 && IsSep(windowsPath[1])))
        return Resolve("/", SplitComponents(windowsPath, 1));
    const std::string w = DropTrailingBlanksAndPeriods(windowsPath);
    // "..." is neither "." nor "..", so it trims to nothing and fails here.
    if (w.empty()) Unmappable(windowsPath, "no name left");
    if (w.size() >= 2 && IsSep(w[0]) && IsSep(w[1])) {
        const char* root = std::getenv("ZEL_UNC_ROOT");
        if (!root || !*root) Unmappable(w, "ZEL_UNC_ROOT is not set");
        // Host and share are components under the UNC root and are matched without case like any
        // folder, so "\\h\s" can find ".../h/S".
        auto comps = SplitComponents(w, 2);
        if (comps.empty()) Unmappable(w, "no host name");
        return Resolve(root, comps);
    }
    if (w.size() >= 2 && w[1] == ':' && std::isalpha(static_cast<unsigned char>(w[0]))) {
        char letter = UpperCase(w[0]);
        std::string root;
        if (letter == 'Z') {
            root = "/";
        } else {
            std::string var = std::string("ZEL_DRIVE_") + letter;
            const char* r = std::getenv(var.c_str());
            if (!r || !*r) Unmappable(w, "drive " + std::string(1, letter) + ": is not mapped");
            root = r;
        }
        // Drive paths resolve like UNC ones, below the drive's mapped root.
        return Resolve(root, SplitComponents(w, 2));
    }
    // Relative: below the current folder, with backslashes as separators.
    std::string out;
    // A relative path gets no case matching and no "." or ".." handling.
    for (char c : w) out += (c == '\\') ? '/' : c;
    return out;
}

std::string WindowsPath(const std::string& nativePath) {
    const char* root = std::getenv("ZEL_UNC_ROOT");
    std::string p = nativePath;
    if (root && *root) {
        std::string r = root;
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        // The root must be followed by '/', so root "/u" matches neither "/u2/x" nor "/u" alone.
        // With root "/u", "/u/h/s/f" gives rest "/h/s/f" and returns "\\h\s\f".
        if (p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/') {
            std::string rest = p.substr(r.size());
            for (char& c : rest)
                if (c == '/') c = '\\';
            return "\\" + rest;
        }
    }
    if (!p.empty() && p[0] == '/') {
        for (char& c : p)
            if (c == '/') c = '\\';
        // Any other absolute native path is shown on drive Z:, the inverse of Z: mapping to "/".
        return "Z:" + p;
    }
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    // An empty folder yields the bare name, not a rooted one.
    if (folder.empty()) return name;
    if (IsSep(folder.back())) return folder + name;
    return folder + "\\" + name;
}

std::string FileNamePart(const std::string& path) {
    auto pos = path.find_last_of("\\/");
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

std::string FolderPart(const std::string& path) {
    auto pos = path.find_last_of("\\/");
    return pos == std::string::npos ? std::string() : path.substr(0, pos);
}

namespace {
// Where the extension of the last component starts; the path's end when it has none.
std::size_t ExtensionStart(const std::string& path) {
    // A dot before the last component belongs to a folder: "a.b\c" has no extension, and
    // "f.tar.gz" has ".gz".
    const std::size_t nameStart = path.size() - FileNamePart(path).size();
    const std::size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < nameStart ? path.size() : dot;
}
}  // namespace

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    // `ext` replaces the old extension together with its dot, so it should carry its own dot.
    return path.substr(0, ExtensionStart(path)) + ext;
}

std::string ExtractFileExt(const std::string& path) { return path.substr(ExtensionStart(path)); }

bool IsAbsolutePath(const std::string& p) {
    // "C:" and "C:x" are not absolute here, though ExpandFileName still takes them as rooted at
    // "C:\".
    return IsUnc(p) || (IsDrivePrefix(p) && p.size() >= 3 && IsSep(p[2])) ||
           (!p.empty() && p[0] == '/');
}

// Base "C:\a\b" with path "..\c" gives "C:\a\c", and path "\x" gives "C:\x". An empty path gives
// the base with a trailing separator.
std::string ExpandFileName(const std::string& path, const std::string& base) {
    bool trailing = !path.empty() && IsSep(path.back());
    if (IsAbsolutePath(path) || IsDrivePrefix(path)) return Join(Split(path), trailing);
    SplitPath b = Split(base);
    if (!path.empty() && IsSep(path[0])) {
        b.parts.clear();  // root of base's drive or share
        AppendParts(path, 1, b.parts);
    } else {
        AppendParts(path, 0, b.parts);
    }
    return Join(b, trailing || path.empty());
}

std::string IncludeTrailingBackslash(const std::string& folder) {
    if (!folder.empty() && IsSep(folder.back())) return folder;
    return folder + "\\";
}

std::string CurrentFolder() {
    std::vector<char> buf(4096);
    // When getcwd fails (a folder gone, or a path longer than the buffer) the answer is the native
    // root, shown as "Z:\".
    if (!::getcwd(buf.data(), buf.size())) return "Z:\\";
    return WindowsPath(buf.data());
}

}  // namespace zel::platform
