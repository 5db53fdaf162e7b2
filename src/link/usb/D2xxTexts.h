#pragma once
// What the operator is told when FTDI's D2XX library can't be used: one
// reason (the file, where it was looked for or why it did not load) and one
// mend, which the box says once.

#include <string>

namespace linamp::d2xxtext {

inline constexpr const char* kLibrary = "FTD2XX.DLL";
inline constexpr const char* kInstall = "install the FTDI D2XX driver from the adapter's maker";
// After kInstall in the connect box.
inline constexpr const char* kThenConnect = ", then connect again";
// The About box's short word on it; the boxes say the whole reason.
inline constexpr const char* kAboutUnusable =
    "The FTDI D2XX driver (FTD2XX.DLL) can't be used: Connect and Acquire say why.";

// The folders looked in, in the order the system looks for a library.
struct Searched {
    std::string program;  // the program's own folder
    std::string system;   // System32
    std::string windows;  // the Windows folder
};

inline std::string NotFound(const std::string& library, const Searched& in) {
    return "the FTDI D2XX driver is not installed: " + library +
           " is in none of the folders Windows looks in for it (the program's folder " +
           in.program + ", the system folder " + in.system + ", the Windows folder " + in.windows +
           " and the folders on PATH)";
}

inline std::string NotLoaded(const std::string& path, std::string systemText) {
    // The system's texts name the file as "%1" ("%1 is not a valid Win32 application.").
    const std::string file = path.substr(path.find_last_of("\\/") + 1);
    for (std::size_t at; (at = systemText.find("%1")) != std::string::npos;)
        systemText.replace(at, 2, file);
    return "the FTDI D2XX driver " + path + " could not be loaded: " + systemText;
}

inline std::string Incomplete(const std::string& path, int ordinal, const char* what) {
    return path + " has no function at ordinal " + std::to_string(ordinal) + " (" + what +
           "): it is not the FTDI D2XX driver, or a version too old";
}

}  // namespace linamp::d2xxtext
