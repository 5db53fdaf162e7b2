#pragma once
// The start of a Win32 program: its command line, the single-instance guard
// with the named mutex and the registered requests, the main window and the
// message loop.

#include <objbase.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "cli/CommandLine.h"
#include "profile/ProgramProfile.h"
#include "ui/win32/WinProgramLink.h"

namespace linamp::win32 {

// The command line as UTF-8 arguments, the program's name first.
std::vector<std::string> CommandLineArguments();

// Text for the starting console or the redirected standard stream; a GUI
// program has none of its own. which: STD_OUTPUT_HANDLE or STD_ERROR_HANDLE.
// False when there is neither (started from Explorer, Run or a shortcut).
bool WriteStandard(DWORD which, const std::string& text);

// The guard's answer for this start.
enum class InstanceRole { First, Second };

// The two system calls of the guard, replaceable in tests. Each returns the
// handle or null, and leaves GetLastError as the system leaves it.
struct MutexCalls {
    HANDLE (*open)(const wchar_t* name);    // enough to tell that it exists
    HANDLE (*create)(const wchar_t* name);  // owned, with GuardSecurity
};
const MutexCalls& SystemMutexCalls();

// The mutex's security, in SDDL: the user's processes, elevated or not, may
// open it (its label lets a medium-integrity start in), as may the system and
// the administrators. Empty when the user's SID can't be read.
std::wstring GuardSecurity();

// Holds the program's named mutex from creation to destruction. A second
// start finds it and asks the running instance forward. A mutex that exists
// but can't be opened (access denied: a first instance running elevated,
// under a system that keeps its objects from lower processes) is a running
// instance all the same.
class InstanceGuard {
public:
    explicit InstanceGuard(const ProgramProfile& profile,
                           const MutexCalls& calls = SystemMutexCalls());
    ~InstanceGuard();
    InstanceGuard(const InstanceGuard&) = delete;
    InstanceGuard& operator=(const InstanceGuard&) = delete;

    InstanceRole Role() const { return role_; }
    // Broadcasts the bring-forward request and waits, at most timeoutMs for
    // each window, until the windows have taken it. A hung window costs no more.
    void NotifyRunningInstance(unsigned timeoutMs = 2000) const;

private:
    const ProgramProfile& profile_;
    HANDLE mutex_ = nullptr;
    InstanceRole role_ = InstanceRole::First;
};

// This thread in a single-threaded COM apartment while it lives: the
// display's object reaches a screen reader through COM.
class ComApartment {
public:
    ComApartment() : entered_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComApartment() {
        if (entered_) CoUninitialize();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool entered_;
};

// The whole program: reads the command line (--help, /? and --version
// answer and end, on the console or in a box when there is none; other
// arguments are ignored), keeps to one instance, creates the link and the windows, connects
// once by itself and runs the message loop. The exit status.
int RunWindowsProgram(HINSTANCE instance, int show, const ProgramProfile& profile,
                      const ProgramUsage& usage,
                      const std::function<std::unique_ptr<WinProgramLink>()>& makeLink);

}  // namespace linamp::win32
