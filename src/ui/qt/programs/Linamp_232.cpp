/*
 * Starts the serial-port program: the command line is read first, and a status from it ends the
 * run before RunProgram is reached.
 */
#include <iostream>

#include "cli/CommandLine.h"
#include "ui/qt/ProgramMain.h"
#include "ui/qt/programs/SerialProgramLink.h"

int main(int argc, char** argv) {
    const linamp::ProgramProfile& profile = linamp::SerialProfile();
    const linamp::ProgramUsage usage{
        profile.programName,
        "Remote terminal for the ORVANT linear amplifier on a serial port.",
        {}};
    if (const auto status = linamp::ReadProgramCommandLine(argc, argv, usage, std::cout, std::cerr))
        return *status;
    // Passed as a factory: the link is made when this is called.
    return linamp::RunProgram(argc, argv, profile,
                              [] { return std::make_unique<linamp::SerialProgramLink>(); });
}
