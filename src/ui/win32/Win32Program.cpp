#include "ui/win32/Win32Program.h"

#include <commctrl.h>
#include <sddl.h>
#include <shellapi.h>

#include <sstream>
#include <vector>

#include "engine/MainThreadQueue.h"
#include "settings/RegistryBackend.h"
#include "ui/win32/Win32MainWindow.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {

std::vector<std::string> CommandLineArguments() {
    std::vector<std::string> args;
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv) return args;
    for (int i = 0; i < argc; ++i) args.push_back(Narrow(argv[i]));
    LocalFree(argv);
    return args;
}

bool WriteStandard(DWORD which, const std::string& text) {
    if (text.empty()) return true;
    HANDLE out = GetStdHandle(which);
    // Started from a console with nothing redirected: write to that console.
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        if (!AttachConsole(ATTACH_PARENT_PROCESS)) return false;
        out = GetStdHandle(which);
        if (out == nullptr || out == INVALID_HANDLE_VALUE) return false;
    }
    DWORD written = 0;
    return WriteFile(out, text.data(), DWORD(text.size()), &written, nullptr) != FALSE &&
           written == text.size();
}

std::wstring GuardSecurity() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<BYTE> user(size);
    wchar_t* sid = nullptr;
    const bool read =
        size && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
        ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid);
    CloseHandle(token);
    if (!read) return {};
    // An elevated process runs as the same user: its default DACL and High
    // label would keep the user's own later starts out. The rights are the
    // mutex's own, not generic ones a system may store unmapped.
    const std::wstring all = L";;0x1f0001;;;";  // MUTEX_ALL_ACCESS
    std::wstring sddl = L"D:(A" + all + sid + L")(A" + all + L"SY)(A" + all + L"BA)S:(ML;;NW;;;ME)";
    LocalFree(sid);
    return sddl;
}

namespace {

HANDLE OpenGuardMutex(const wchar_t* name) {
    return OpenMutexW(SYNCHRONIZE, FALSE, name);
}

HANDLE CreateGuardMutex(const wchar_t* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const std::wstring sddl = GuardSecurity();
    if (!sddl.empty() && !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                             sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        descriptor = nullptr;  // the default security then: a guard all the same
    SECURITY_ATTRIBUTES security{sizeof security, descriptor, FALSE};
    HANDLE mutex = CreateMutexW(descriptor ? &security : nullptr, TRUE, name);
    const DWORD error = GetLastError();
    if (descriptor) LocalFree(descriptor);
    SetLastError(error);
    return mutex;
}

}  // namespace

const MutexCalls& SystemMutexCalls() {
    static constexpr MutexCalls calls{&OpenGuardMutex, &CreateGuardMutex};
    return calls;
}

InstanceGuard::InstanceGuard(const ProgramProfile& profile, const MutexCalls& calls)
    : profile_(profile) {
    const std::wstring name = Wide(profile_.mutexName);
    // Its existence, not its ownership, tells of a running instance.
    if (HANDLE running = calls.open(name.c_str())) {
        CloseHandle(running);
        role_ = InstanceRole::Second;
        return;
    }
    if (GetLastError() == ERROR_ACCESS_DENIED) {
        role_ = InstanceRole::Second;
        return;
    }
    mutex_ = calls.create(name.c_str());
    const DWORD error = GetLastError();
    // Two starts at the same moment: the later one is the second.
    if (mutex_ && error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex_);
        mutex_ = nullptr;
        role_ = InstanceRole::Second;
    }
    // Any other failure (the name taken by another kind of object) leaves the
    // program unguarded rather than never starting.
    if (!mutex_ && error == ERROR_ACCESS_DENIED) role_ = InstanceRole::Second;
}

InstanceGuard::~InstanceGuard() {
    if (!mutex_) return;
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
}

void InstanceGuard::NotifyRunningInstance(unsigned timeoutMs) const {
    const UINT message = RegisterWindowMessageW(Wide(profile_.bringForwardMessage).c_str());
    // The running instance may take the foreground from this start.
    AllowSetForegroundWindow(ASFW_ANY);
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, message, 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL, timeoutMs,
                        &answer);
}

int RunWindowsProgram(HINSTANCE instance, int show, const ProgramProfile& profile,
                      const ProgramUsage& usage,
                      const std::function<std::unique_ptr<WinProgramLink>()>& makeLink) {
    const std::vector<std::string> args = CommandLineArguments();
    std::vector<const char*> argv;
    for (const std::string& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    // Explorer, a shortcut or a file dropped on the program may pass anything.
    ProgramUsage desktop = usage;
    desktop.style = CommandLineStyle::Desktop;
    const auto status = ReadProgramCommandLine(int(argv.size()), argv.data(), desktop, out, err);
    const bool told = WriteStandard(STD_OUTPUT_HANDLE, out.str());
    WriteStandard(STD_ERROR_HANDLE, err.str());  // what was ignored; the window says the rest
    if (status) {
        // Help asked for from Run or a shortcut, with no console to print it on.
        if (!told)
            MessageBoxW(nullptr, Wide(out.str()).c_str(), Wide(profile.programName).c_str(),
                        MB_OK | MB_ICONINFORMATION);
        return *status;
    }

    InstanceGuard guard(profile);
    if (guard.Role() == InstanceRole::Second) {
        guard.NotifyRunningInstance();
        return 0;
    }
    const std::wstring caption = Wide(profile.programName);
    try {
        const INITCOMMONCONTROLSEX controls{
            sizeof(INITCOMMONCONTROLSEX),
            ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        const ComApartment com;  // outlives the window and its objects
        MainThreadQueue queue;
        std::unique_ptr<WinProgramLink> link = makeLink();
        RegistryBackend settings(L"Software\\Kavro\\" + caption);
        Win32MainWindow form({instance, profile, queue, *link, settings});
        form.ShowWindows(show);
        // The one automatic connect, taken once the message loop runs.
        PostMessageW(HWND_BROADCAST,
                     RegisterWindowMessageW(Wide(profile.connectNowMessage).c_str()), 0, 0);
        MSG msg;
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (form.PreTranslate(msg)) continue;
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    } catch (const std::exception& e) {
        MessageBoxW(nullptr, Wide(e.what()).c_str(), caption.c_str(), MB_OK | MB_ICONERROR);
        return 1;
    } catch (...) {
        MessageBoxW(nullptr, L"An unexpected error occurred.", caption.c_str(),
                    MB_OK | MB_ICONERROR);
        return 1;
    }
    return 0;
}

}  // namespace linamp::win32
