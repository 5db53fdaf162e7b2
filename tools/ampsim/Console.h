#pragma once
// The line-based control console: one command per line, a text answer for
// each. The pty server feeds it stdin; tests call Execute directly.

#include <string>
#include <string_view>

#include "SimDevice.h"

namespace ampsim {

class Console {
public:
    explicit Console(SimDevice& device) : device_(device) {}

    // Runs one command line; the answer ends with a newline (empty for a blank line).
    std::string Execute(std::string_view line);
    bool QuitRequested() const { return quit_; }

    static std::string Help();
    std::string Status();
    std::string ScreenText();

private:
    SimDevice& device_;
    bool quit_ = false;
};

}  // namespace ampsim
