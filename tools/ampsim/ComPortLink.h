#pragma once
// The comN link through which the serial terminal finds a device by COM
// number: a symlink named comN in the terminal's own ports folder,
// $XDG_CONFIG_HOME/Kavro/ports/ when that is an absolute path (fallback
// ~/.config/Kavro/ports/). Removed again when the simulator ends.
//
// Beside it, comN.lock is held with flock while the simulator runs and names
// the targets the link was given. The kernel lets go of the lock when a
// simulator dies, so a link left by a killed one is known as such: its lock
// is free and names where it leads.

#include <filesystem>
#include <string>
#include <vector>

namespace ampsim {

class ComPortLink {
public:
    ComPortLink() = default;
    ComPortLink(const ComPortLink&) = delete;
    ComPortLink& operator=(const ComPortLink&) = delete;
    ~ComPortLink() { Remove(); }

    static std::filesystem::path PortsDirectory();

    // Points comN at target. A link a simulator made that no running one
    // holds is replaced; one a running simulator holds, and anything a
    // simulator did not make (a link to a real port, a network entry), is
    // left alone and Create fails.
    bool Create(int number, const std::string& target, std::string& error);
    // Points an existing link of ours at a new device (after a hang-up).
    bool Retarget(const std::string& target, std::string& error);
    // Removes the link if it still points where we put it, and its lock.
    void Remove();

    const std::filesystem::path& Path() const { return path_; }

private:
    bool TakeLock(const std::filesystem::path& link, std::string& error);
    std::vector<std::string> ReadRecord() const;
    bool WriteRecord(const std::vector<std::string>& targets);
    void ReleaseLock();
    bool Place(const std::string& target, std::string& error);

    std::filesystem::path path_;
    std::string target_;
    std::filesystem::path lockPath_;
    int lockFd_ = -1;
};

}  // namespace ampsim
