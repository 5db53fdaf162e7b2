#pragma once
// The lock file serial programs on Linux announce a port with: LCK..<device>
// in the lock directory, holding the owner's PID as ten ASCII digits and a
// line feed. The kernel enforces nothing; a program that takes no lock can't
// be seen this way.

#include <sys/types.h>

#include <optional>
#include <string>

namespace linamp {

inline constexpr const char* kDefaultLockDirectory = "/var/lock";

class UucpLock {
public:
    explicit UucpLock(std::string directory = kDefaultLockDirectory)
        : directory_(std::move(directory)) {}
    ~UucpLock() { Release(); }
    UucpLock(const UucpLock&) = delete;
    UucpLock& operator=(const UucpLock&) = delete;

    void SetDirectory(std::string directory) { directory_ = std::move(directory); }

    // "LCK..ttyS0" for /dev/ttyS0, "LCK..pts_3" for /dev/pts/3; links are
    // followed first, so every name of a port finds the same lock.
    static std::string FileNameFor(const std::string& devicePath);

    // The lock file of the device in this lock directory.
    std::string PathFor(const std::string& devicePath) const;

    // The live process another lock on the device names, if any.
    std::optional<pid_t> Holder(const std::string& devicePath) const;

    enum class Result {
        Taken,        // ours until Release
        HeldByOther,  // a live process holds it
        Unavailable,  // the directory can't be written: nobody else holds it either
    };
    // A lock naming a dead process is stale and replaced.
    Result Acquire(const std::string& devicePath);
    void Release();

private:
    std::string directory_;
    std::string held_;  // the lock file we wrote, if any
};

}  // namespace linamp
