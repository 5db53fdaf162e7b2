// Stands in for a program in the installer's test until the Windows programs
// are built here: answers --version under the name it was installed as.
#include <cstring>
#include <filesystem>
#include <iostream>

#include "cli/Version.h"

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0) return 2;
    std::cout << linamp::VersionLine(std::filesystem::path(argv[0]).stem().string()) << "\n";
    return 0;
}
