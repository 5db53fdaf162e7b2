/*
 * Announces a serial port as taken through a lock file that holds our PID, and reads the locks of
 * others. Acquire creates the file exclusively, and on a collision uses ReadPid and Alive to tell
 * a live holder from a stale file. Release removes the file while it still names this process.
 */
#include "link/UucpLock.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace linamp {
namespace {

// The PID a lock file names, or nothing for an unreadable or empty one.
std::optional<pid_t> ReadPid(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "re");
    if (!f) return std::nullopt;
    char text[32] = {};
    const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    char* end = nullptr;
    // strtol skips the spaces that pad the PID to ten characters and stops at the line feed. Text
    // without a number leaves end at the start.
    const long pid = std::strtol(text, &end, 10);
    if (n == 0 || end == text || pid <= 0 || pid > 0x3FFFFFFF) return std::nullopt;
    return static_cast<pid_t>(pid);
}

bool Alive(pid_t pid) {
    // Signal 0 delivers nothing and only tests for existence. EPERM means the process exists but
    // belongs to someone else.
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

}  // namespace

std::string UucpLock::FileNameFor(const std::string& devicePath) {
    std::error_code ec;
    std::string path = std::filesystem::canonical(devicePath, ec).string();
    if (ec) path = devicePath;
    // /dev/pts/3 becomes pts/3 and then pts_3, since a slash would point into a subdirectory.
    if (path.rfind("/dev/", 0) == 0) path.erase(0, 5);
    for (char& c : path)
        if (c == '/') c = '_';
    return "LCK.." + path;
}

std::string UucpLock::PathFor(const std::string& devicePath) const {
    return directory_ + "/" + FileNameFor(devicePath);
}

std::optional<pid_t> UucpLock::Holder(const std::string& devicePath) const {
    const auto pid = ReadPid(PathFor(devicePath));
    if (pid && Alive(*pid)) return pid;
    return std::nullopt;
}

UucpLock::Result UucpLock::Acquire(const std::string& devicePath) {
    Release();
    const std::string path = PathFor(devicePath);
    // The second round follows the removal of a stale file. O_EXCL lets only one creator win if
    // several programs get here together.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char text[16];
            const int n = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(::getpid()));
            const bool written = ::write(fd, text, static_cast<std::size_t>(n)) == n;
            ::close(fd);
            if (!written) {
                ::unlink(path.c_str());
                return Result::Unavailable;
            }
            // The full path is kept, so a later SetDirectory does not change which file Release
            // removes.
            held_ = path;
            return Result::Taken;
        }
        // Saved at once, because the file calls in ReadPid may overwrite errno.
        const int error = errno;
        const auto pid = ReadPid(path);
        if (pid && Alive(*pid)) return Result::HeldByOther;  // our own PID too: a second opener here
        if (error != EEXIST) return Result::Unavailable;
        // Stale (its holder is gone) or unreadable: replace it.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) return Result::Unavailable;
    }
    return Result::Unavailable;
}

void UucpLock::Release() {
    if (held_.empty()) return;
    // Only while it still names us: never remove a lock someone else took.
    if (ReadPid(held_) == ::getpid()) ::unlink(held_.c_str());
    held_.clear();
}

}  // namespace linamp
