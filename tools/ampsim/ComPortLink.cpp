#include "ComPortLink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "platform/UserDirs.h"

namespace ampsim {

namespace fs = std::filesystem;

fs::path ComPortLink::PortsDirectory() {
    // The terminal's own rule (linamp::PortsDirectory), so both find the link.
    const std::string dir = linamp::KavroConfigDirectory();
    return (dir.empty() ? fs::path(".config") / "Kavro" : fs::path(dir)) / "ports";
}

bool ComPortLink::TakeLock(const fs::path& link, std::string& error) {
    const fs::path lock = link.string() + ".lock";
    // An ending simulator removes its lock file: a lock taken on a file that
    // is no longer at the path guards nothing, so take the one there now.
    for (;;) {
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            error = "cannot open " + lock.string() + ": " + std::strerror(errno);
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int why = errno;
            ::close(fd);
            error = why == EWOULDBLOCK
                        ? link.string() + " is held by a running simulator (it holds " +
                              lock.string() + "); choose another number"
                        : "cannot lock " + lock.string() + ": " + std::strerror(why);
            return false;
        }
        struct stat held = {};
        struct stat there = {};
        if (::fstat(fd, &held) == 0 && ::lstat(lock.c_str(), &there) == 0 &&
            held.st_dev == there.st_dev && held.st_ino == there.st_ino) {
            lockPath_ = lock;
            lockFd_ = fd;
            return true;
        }
        ::close(fd);
    }
}

std::vector<std::string> ComPortLink::ReadRecord() const {
    std::string text;
    char buffer[512];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(lockFd_, buffer, sizeof buffer, at);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
    std::vector<std::string> targets;
    for (std::size_t from = 0; from < text.size();) {
        const std::size_t nl = std::min(text.find('\n', from), text.size());
        if (nl > from) targets.push_back(text.substr(from, nl - from));
        from = nl + 1;
    }
    return targets;
}

bool ComPortLink::WriteRecord(const std::vector<std::string>& targets) {
    std::string text;
    for (const auto& t : targets) text += t + "\n";
    return ::ftruncate(lockFd_, 0) == 0 &&
           ::pwrite(lockFd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

void ComPortLink::ReleaseLock() {
    if (lockFd_ < 0) return;
    // Removed while still held: whoever opened it meanwhile finds it gone
    // once it has the lock, and takes a fresh one.
    ::unlink(lockPath_.c_str());
    ::close(lockFd_);
    lockFd_ = -1;
    lockPath_.clear();
}

bool ComPortLink::Create(int number, const std::string& target, std::string& error) {
    if (number < 1 || number > 256) {
        error = "COM number must be 1 to 256";
        return false;
    }
    std::error_code ec;
    const fs::path dir = PortsDirectory();
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    const fs::path path = dir / ("com" + std::to_string(number));
    if (!TakeLock(path, error)) return false;
    const auto st = fs::symlink_status(path, ec);
    if (fs::exists(st)) {
        if (!fs::is_symlink(st)) {
            error = path.string() + " exists and is not a link; not touching it";
            ReleaseLock();
            return false;
        }
        // Ours only if a simulator recorded where it leads: a link to a
        // real port, or a pty of something else, is never taken over.
        const std::string leads = fs::read_symlink(path, ec).string();
        const auto made = ReadRecord();
        if (std::find(made.begin(), made.end(), leads) == made.end()) {
            error = path.string() + " leads to " + leads +
                    " and was not made by a simulator; remove it to use the number";
            ReleaseLock();
            return false;
        }
    }
    path_ = path;
    if (Place(target, error)) return true;
    ReleaseLock();
    return false;
}

bool ComPortLink::Retarget(const std::string& target, std::string& error) {
    if (path_.empty()) return true;
    return Place(target, error);
}

bool ComPortLink::Place(const std::string& target, std::string& error) {
    // Recorded before the link moves, so that a simulator killed in between
    // leaves a link its successor knows as one of ours.
    std::vector<std::string> record{target};
    if (!target_.empty()) record.push_back(target_);
    for (const auto& old : ReadRecord())
        if (std::find(record.begin(), record.end(), old) == record.end()) record.push_back(old);
    if (!WriteRecord(record)) {
        error = "cannot write " + lockPath_.string() + ": " + std::strerror(errno);
        path_.clear();
        return false;
    }
    // Made under a temporary name and renamed over, so the link never vanishes
    // for a terminal that looks it up meanwhile.
    std::error_code ec;
    const fs::path temp = path_.string() + ".new";
    fs::remove(temp, ec);
    fs::create_symlink(target, temp, ec);
    if (!ec) fs::rename(temp, path_, ec);
    if (ec) {
        error = "cannot create " + path_.string() + ": " + ec.message();
        fs::remove(temp, ec);
        path_.clear();
        return false;
    }
    target_ = target;
    WriteRecord({target});
    return true;
}

void ComPortLink::Remove() {
    if (!path_.empty()) {
        std::error_code ec;
        if (fs::is_symlink(fs::symlink_status(path_, ec)) &&
            fs::read_symlink(path_, ec).string() == target_)
            fs::remove(path_, ec);
        path_.clear();
    }
    ReleaseLock();
}

}  // namespace ampsim
