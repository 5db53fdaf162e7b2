/*
 * Starts the USB program. The command line is read first and may end the run with a status;
 * otherwise RunProgram gets a factory that builds the link on either the FTDI library or the
 * simulated devices. A flag decides which.
 */
#include <iostream>

#include "cli/CommandLine.h"
#include "ui/qt/ProgramMain.h"
#include "ui/qt/UiDialogs.h"
#include "ui/qt/programs/UsbProgramLink.h"
#include "link/usb/LibFtdiApi.h"
#include "link/usb/SimFtdiApi.h"

int main(int argc, char** argv) {
    // The simulated devices of `ampsim --usb` only on request, and said loudly:
    // an operator must never mistake a simulator for the amplifier.
    bool simulated = false;
    // The entry holds the address of `simulated`, so the variable has its final value only after
    // the command line has been read.
    const linamp::ProgramFlag flags[] = {
        {"--simulated-usb", "use the simulated devices of 'ampsim --usb', no real USB",
         &simulated}};
    const linamp::ProgramProfile& profile = linamp::UsbProfile();
    const linamp::ProgramUsage usage{
        profile.programName,
        "Remote terminal for the ORVANT linear amplifier on its FTDI USB interface.", flags};
    if (const auto status = linamp::ReadProgramCommandLine(argc, argv, usage, std::cout, std::cerr))
        return *status;
    static linamp::QtDialogs dialogs;
    // Captured by value, after parsing; `dialogs` is static and needs no capture.
    return linamp::RunProgram(argc, argv, profile, [simulated] {
        if (!simulated)
            return std::make_unique<linamp::UsbProgramLink>(std::make_unique<linamp::LibFtdiApi>(),
                                                            dialogs);
        auto api = std::make_unique<linamp::SimFtdiApi>();
        // Printed before `api` is moved into the link, because the text asks it for its directory.
        std::cerr << "Linamp_USB: --simulated-usb: simulated USB devices are in use (served by "
                     "ampsim --usb in "
                  << api->Directory().string() << "); no real FTDI device is opened\n";
        return std::make_unique<linamp::UsbProgramLink>(
            std::move(api), dialogs,
            QStringLiteral("Simulated USB devices are in use (ampsim --usb): "
                           "no real FTDI device is opened."));
    });
}
