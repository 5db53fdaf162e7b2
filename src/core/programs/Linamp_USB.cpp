/*
 * Starts the program with the USB profile and a factory that builds its link over libftdi.
 */
#include "core/ProgramMain.h"
#include "core/UiDialogs.h"
#include "core/programs/UsbProgramLink.h"
#include "link/usb/LibFtdiApi.h"

int main(int argc, char** argv) {
    // Static storage lets the lambda use it without a capture.
    static linamp::QtDialogs dialogs;
    return linamp::RunProgram(argc, argv, linamp::UsbProfile(), [] {
        return std::make_unique<linamp::UsbProgramLink>(std::make_unique<linamp::LibFtdiApi>(),
                                                        dialogs);
    });
}
