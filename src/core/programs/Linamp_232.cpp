/*
 * Starts the program with the serial profile and a factory for its link.
 */
#include "core/ProgramMain.h"
#include "core/programs/SerialProgramLink.h"

int main(int argc, char** argv) {
    return linamp::RunProgram(argc, argv, linamp::SerialProfile(),
                              [] { return std::make_unique<linamp::SerialProgramLink>(); });
}
