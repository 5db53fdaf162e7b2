#pragma once
#include <functional>
#include <memory>

#include "ui/qt/ProgramLink.h"
#include "profile/ProgramProfile.h"

namespace linamp {

// Start-up of either program: the single-instance guard, the windows, the
// automatic connect, the message loop. Returns the exit code.
int RunProgram(int argc, char** argv, const ProgramProfile& profile,
               const std::function<std::unique_ptr<ProgramLink>()>& makeLink);

}  // namespace linamp
