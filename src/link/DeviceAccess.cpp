/*
 * Finds which other process has a character device open, and explains in words why a node refuses
 * this user. FindDeviceHolder walks the process directories under procRoot, compares the device
 * number behind each descriptor, and uses PtyIndex and MasterIndex to leave out the far end of a
 * pseudo-terminal. ReadNodeAccess collects owner, group, mode and membership with stat and the
 * user database; PermissionMend turns that record into advice without asking the system again.
 */
#include "link/DeviceAccess.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace linamp {
namespace {

// Digits only, and at least one: no sign or space gets through. This picks the process and
// descriptor entries out of a directory listing, skipping "." and "..", and means std::stol is
// later given digits alone.
bool IsNumber(const char* s) {
    if (*s == '\0') return false;
    for (; *s; ++s)
        if (*s < '0' || *s > '9') return false;
    return true;
}

// The pts number of a pseudo-terminal's slave, or -1 for any other device.
long PtyIndex(const std::string& devicePath) {
    std::error_code ec;
    // Links are followed first, so a link to /dev/pts/3 gives 3 as well. Names there that are no
    // number, such as /dev/pts/ptmx, give -1.
    const std::string path = std::filesystem::canonical(devicePath, ec).string();
    constexpr std::string_view prefix = "/dev/pts/";
    if (ec || !path.starts_with(prefix) || !IsNumber(path.c_str() + prefix.size())) return -1;
    return std::stol(path.substr(prefix.size()));
}

// The pts number a /dev/ptmx descriptor is the master of ("tty-index:").
long MasterIndex(const std::string& fdinfo) {
    std::ifstream in(fdinfo);
    std::string key;
    long value = -1;
    // Reads the first word of each line and skips the rest until the key turns up; a file that
    // can't be opened ends the loop at once and gives -1.
    while (in >> key) {
        if (key == "tty-index:") {
            in >> value;
            return value;
        }
        in.ignore(4096, '\n');
    }
    return -1;
}

// Character device 5:2 is /dev/ptmx on Linux. Every master opened through it shows this same
// number, so the number alone can't tell which slave it belongs to; MasterIndex settles that.
bool IsMultiplexer(const struct stat& st) {
    return S_ISCHR(st.st_mode) && major(st.st_rdev) == 5 && minor(st.st_rdev) == 2;
}

}  // namespace

std::string HolderText(const DeviceHolder& holder) {
    std::string text = "PID " + std::to_string(holder.pid);
    if (!holder.name.empty()) text += " (" + holder.name + ")";
    return text;
}

std::string ProcessName(pid_t pid, const std::string& procRoot) {
    std::ifstream in(procRoot + "/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::optional<DeviceHolder> FindDeviceHolder(const std::string& devicePath,
                                             const std::string& procRoot) {
    struct stat device {};
    if (::stat(devicePath.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return std::nullopt;
    const long ptyIndex = PtyIndex(devicePath);
    const std::string self = std::to_string(::getpid());

    DIR* proc = ::opendir(procRoot.c_str());
    if (proc == nullptr) return std::nullopt;
    std::optional<DeviceHolder> found;
    while (const dirent* p = ::readdir(proc)) {
        if (!IsNumber(p->d_name) || self == p->d_name) continue;
        const std::string base = procRoot + "/" + p->d_name;
        DIR* fds = ::opendir((base + "/fd").c_str());
        if (fds == nullptr) continue;  // not ours to look at, or gone
        bool holds = false, farEnd = false;
        while (const dirent* f = ::readdir(fds)) {
            if (!IsNumber(f->d_name)) continue;
            const std::string fd = base + "/fd/" + f->d_name;
            // Only device nodes are looked at: a stat of a file on a stalled
            // network mount could hang.
            char target[16];
            // readlink writes no terminating zero and cuts a long target to the buffer. Neither
            // matters here, as only the first five characters are compared, and n < 5 rules out a
            // failure (-1) too.
            const ssize_t n = ::readlink(fd.c_str(), target, sizeof target);
            if (n < 5 || std::string_view(target, 5) != "/dev/") continue;
            struct stat st {};
            // stat follows the descriptor's link to the open node itself, so st_rdev can be
            // compared whatever path the process used.
            if (::stat(fd.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) continue;
            if (st.st_rdev == device.st_rdev)
                holds = true;
            else if (ptyIndex >= 0 && IsMultiplexer(st) &&
                     MasterIndex(base + "/fdinfo/" + f->d_name) == ptyIndex)
                farEnd = true;
        }
        ::closedir(fds);
        // Decided only after the whole descriptor list: the master may be listed after the slave,
        // and either one alone would give the wrong answer.
        if (holds && !farEnd) {
            const pid_t pid = static_cast<pid_t>(std::stol(p->d_name));
            found = DeviceHolder{pid, ProcessName(pid, procRoot)};
            break;
        }
    }
    ::closedir(proc);
    return found;
}

std::string PermissionMend(const NodeAccess& node) {
    // Read and write are both needed: 0660 lets the group in, while 0640 leaves only 0040 after
    // the mask and does not count.
    const bool groupMay = (node.mode & 0060) == 0060;
    const bool othersMay = (node.mode & 0006) == 0006;
    if (othersMay)
        return "its mode lets everyone in, so something else keeps this user out (a directory on "
               "the way, or a security policy)";
    // Root's group is no group to join for a device.
    if (groupMay && node.group != 0 && !node.groupName.empty()) {
        // For a node of group dialout with mode 0660, a user already listed in the group is told
        // to log in again, others to join it first.
        if (node.memberOnFile)
            return "you are in the group " + node.groupName +
                   ", but this session started before: log in again";
        return "join the group " + node.groupName + ": sudo adduser $USER " + node.groupName +
               ", then log in again";
    }
    if (node.owner == 0) return "only root may open it";
    const std::string owner =
        node.ownerName.empty() ? "user " + std::to_string(node.owner) : node.ownerName;
    return "only its owner " + owner + " may open it";
}

std::optional<NodeAccess> ReadNodeAccess(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    NodeAccess node;
    // Keeps the permission bits with setuid, setgid and sticky, and drops the file type.
    node.mode = st.st_mode & 07777;
    node.owner = st.st_uid;
    node.group = st.st_gid;
    // One buffer serves all the lookups below. The names in pw and gr point into it, so each is
    // copied into node before the next call overwrites it.
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* pwFound = nullptr;
    if (::getpwuid_r(st.st_uid, &pw, buffer.data(), buffer.size(), &pwFound) == 0 && pwFound)
        node.ownerName = pw.pw_name;
    group gr{};
    group* grFound = nullptr;
    if (::getgrgid_r(st.st_gid, &gr, buffer.data(), buffer.size(), &grFound) == 0 && grFound)
        node.groupName = gr.gr_name;
    // Joined but not logged in again: the database lists us, the session doesn't.
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &pwFound) == 0 && pwFound) {
        std::vector<gid_t> groups(64);
        int count = static_cast<int>(groups.size());
        // A negative result means the list was too small; count then holds the number needed, so
        // the second call gets a list of that size.
        if (::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count) < 0) {
            groups.resize(static_cast<std::size_t>(count));
            ::getgrouplist(pw.pw_name, pw.pw_gid, groups.data(), &count);
        }
        groups.resize(static_cast<std::size_t>(std::max(count, 0)));
        // The list includes the primary group passed in, so a node belonging to the user's own
        // group counts as well.
        node.memberOnFile = std::find(groups.begin(), groups.end(), st.st_gid) != groups.end();
    }
    return node;
}

}  // namespace linamp
