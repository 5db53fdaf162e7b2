#pragma once
// COM ports in the states the dialog's device line tells apart, each behind a
// comN link in a TempConfigHome, with a lock directory of their own.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "PtyPeer.h"
#include "TempConfigHome.h"
#include "link/UucpLock.h"
#include "link/serial/PortProbe.h"

namespace linamp::test {

class PortCases {
public:
    static constexpr int kMissing = 1;       // link to nothing
    static constexpr int kNoPermission = 2;  // a mode 000 file
    static constexpr int kInUse = 3;         // a pty whose lock names this process
    static constexpr int kFound = 4;         // a pty, unlocked

    explicit PortCases(const TempConfigHome& home) : home_(home) {
        lockDir_ = home.Root() / "lock";
        std::filesystem::create_directories(lockDir_);
        home.Link(kMissing, home.Root() / "gone");
        const auto shut = home.Root() / "shut";
        std::ofstream(shut).put('x');
        ::chmod(shut.c_str(), 0);
        home.Link(kNoPermission, shut);
        home.Link(kInUse, locked_.SlavePath());
        WriteLock(locked_.SlavePath(), ::getpid());
        home.Link(kFound, free_.SlavePath());
    }

    PortProbePlaces Places() const {
        PortProbePlaces places;
        places.lockDirectory = lockDir_.string();
        places.sysCharDevices = (home_.Root() / "sys").string();  // nothing, unless a test adds it
        return places;
    }

    void WriteLock(const std::string& device, pid_t pid) const {
        const auto file = lockDir_ / UucpLock::FileNameFor(device);
        std::FILE* f = std::fopen(file.c_str(), "w");
        std::fprintf(f, "%10d\n", static_cast<int>(pid));
        std::fclose(f);
    }

    const std::filesystem::path& LockDir() const { return lockDir_; }

private:
    const TempConfigHome& home_;
    std::filesystem::path lockDir_;
    PtyPeer locked_;
    PtyPeer free_;
};

}  // namespace linamp::test
