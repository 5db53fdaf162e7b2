#pragma once
// The comN link through which the serial terminal finds a device by COM
// number: a symlink named comN in the terminal's own ports folder,
// $XDG_CONFIG_HOME/Kavro/ports/ when that is an absolute path (fallback
// ~/.config/Kavro/ports/). Removed again when the simulator ends.

#include <filesystem>
#include <string>

namespace ampsim {

class ComPortLink {
public:
    ComPortLink() = default;
    ComPortLink(const ComPortLink&) = delete;
    ComPortLink& operator=(const ComPortLink&) = delete;
    ~ComPortLink() { Remove(); }

    static std::filesystem::path PortsDirectory();

    // Points comN at target. A dangling link (left by a simulator that was
    // killed) is replaced; a link to a device that exists is not, since
    // another simulator may be using it.
    bool Create(int number, const std::string& target, std::string& error);
    // Points an existing link of ours at a new device (after a hang-up).
    bool Retarget(const std::string& target, std::string& error);
    // Removes the link if it still points where we put it.
    void Remove();

    const std::filesystem::path& Path() const { return path_; }

private:
    bool Place(const std::string& target, std::string& error);

    std::filesystem::path path_;
    std::string target_;
};

}  // namespace ampsim
