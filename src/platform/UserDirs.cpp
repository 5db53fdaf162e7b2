/*
 * Finds the user's configuration and runtime folders, makes missing folders, and gives paths that
 * are not UTF-8 a UTF-8 alias. On Linux the environment is asked before the password database, and
 * an empty result is passed up through the callers instead of growing into a path at the root. The
 * alias goes through a folder descriptor kept in a table that is shared under a lock. On Windows
 * only the configuration folder lookup is built.
 */
#include "platform/UserDirs.h"

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>
#else
#include <windows.h>
#include <shlobj.h>

#include <cstdlib>

#include "platform/WholeFile.h"
#endif

namespace linamp {

#ifndef _WIN32
namespace {

// Relative values are invalid by the XDG rules and are ignored, as desktops do.
std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    std::vector<char> buffer(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // The strings of pw lie in buffer, so the return copies the path out before buffer goes. A
    // user without an entry gives 0 with found null, hence both tests.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir && *found->pw_dir)
        return found->pw_dir;
    return {};
}

}  // namespace

std::string ConfigHome() {
    if (std::string xdg = AbsoluteEnv("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
    const std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.config";
}

std::string KavroConfigDirectory() {
    const std::string home = ConfigHome();
    return home.empty() ? std::string() : home + "/Kavro";
}

std::string RuntimeDirectory() {
    return AbsoluteEnv("XDG_RUNTIME_DIR");
}

bool MakeDirectories(const std::string& path) {
    // For "/a/b" this makes "/a" and then "/a/b"; starting at 1 skips the root's own slash. A name
    // already there (EEXIST) passes.
    for (std::size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        if (::mkdir(path.substr(0, at).c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool IsUtf8(const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        int more = 0;
        std::uint32_t code = c;
        // C0 and C1 could only start overlong forms, and F5 and up would pass U+10FFFF, so none of
        // them counts as a lead byte.
        if (c < 0x80) {
        } else if (c >= 0xC2 && c <= 0xDF) {
            more = 1, code = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2, code = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3, code = c & 0x07;
        } else {
            return false;
        }
        // Fails a sequence cut off by the end before p[i] could read past it: a Latin-1 E9 as the
        // last byte wants two more.
        if (end - p <= more) return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        // Overlong forms, surrogates and beyond U+10FFFF read back as other text.
        if ((more == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
            (more == 3 && (code < 0x10000 || code > 0x10FFFF)))
            return false;
        p += 1 + more;
    }
    return true;
}

namespace {

int FolderDescriptor(const std::string& dir) {
    static std::mutex mutex;
    static std::map<std::string, int> open;
    // Held across the open, so two threads cannot both open one folder and lose a descriptor.
    const std::lock_guard lock(mutex);
    if (const auto it = open.find(dir); it != open.end()) return it->second;
    const int fd = ::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // Failures are not stored, so Utf8Reachable can make the folder and ask again.
    if (fd >= 0) open.emplace(dir, fd);
    return fd;
}

}  // namespace

std::string Utf8Reachable(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // The leaf goes into the result as it is, so only a path whose folder part is the trouble can
    // be helped.
    if (IsUtf8(path) || slash == std::string::npos || !IsUtf8(path.substr(slash + 1))) return path;
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    int fd = FolderDescriptor(dir);
    if (fd < 0 && errno == ENOENT && MakeDirectories(dir)) fd = FolderDescriptor(dir);
    if (fd < 0) return path;
    // substr keeps the slash: with descriptor 7 and leaf a.txt this is /proc/self/fd/7/a.txt.
    return "/proc/self/fd/" + std::to_string(fd) + path.substr(slash);
}
#endif

#ifdef _WIN32
std::string KavroConfigDirectory() {
    // The variable first, as the shell resolves %APPDATA%: what the operator
    // types to find the folder is where it is.
    std::wstring dir;
    if (const wchar_t* value = _wgetenv(L"APPDATA"); value && *value) {
        dir = value;
    } else {
        wchar_t path[MAX_PATH] = {};
        if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, path) == S_OK)
            dir = path;
    }
    return dir.empty() ? std::string() : Utf8FromWide(dir) + "\\Kavro";
}
#endif

}  // namespace linamp
