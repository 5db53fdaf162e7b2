// Linamp_232.exe started with arguments, as Explorer, Run, a shortcut or a
// console start it: whatever it is given, it opens its window (a file dropped
// on it, an option it doesn't take), and help and version answer on the
// stream they are given, or in a box when there is none. The simulator serves
// COM9, which the settings name, so the window connects as it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const wchar_t kKey[] = L"Software\\Kavro\\Linamp_232";

std::wstring Program() {
    const char* path = std::getenv("LINAMP_232_EXE");
    if (!path) return {};
    std::wstring windows = L"Z:";
    for (const char* c = path; *c; ++c) windows += *c == '/' ? L'\\' : wchar_t(*c);
    return windows;
}

// A window of the process, of that class, shown.
HWND WindowOf(DWORD pid, const wchar_t* cls) {
    struct Search {
        DWORD pid;
        const wchar_t* cls;
        HWND found;
    } search{pid, cls, nullptr};
    EnumWindows(
        [](HWND w, LPARAM p) -> BOOL {
            auto* s = reinterpret_cast<Search*>(p);
            DWORD owner = 0;
            GetWindowThreadProcessId(w, &owner);
            wchar_t name[32] = {};
            GetClassNameW(w, name, 32);
            if (owner != s->pid || wcscmp(name, s->cls) != 0 || !IsWindowVisible(w)) return TRUE;
            s->found = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Polls for a state of another process, within a patience it never needs.
template <class Check>
auto Await(Check check, std::chrono::seconds patience = 60s) {
    const auto end = Clock::now() + patience;
    for (;;) {
        if (auto value = check()) return value;
        if (Clock::now() > end) return decltype(check()){};
        std::this_thread::sleep_for(50ms);
    }
}

class Started {
public:
    // toFile: standard output and error go to a file, as a console's
    // redirection gives them; otherwise the program has none at all.
    Started(const std::wstring& args, bool toFile) {
        wchar_t dir[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, dir);
        GetTempFileNameW(dir, L"arg", 0, path_);
        STARTUPINFOW si{};
        si.cb = sizeof si;
        si.dwFlags = STARTF_USESTDHANDLES;
        if (toFile) {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            file_ = CreateFileW(path_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
            si.hStdOutput = si.hStdError = file_;
        }
        std::wstring line = L"\"" + Program() + L"\" " + args;
        started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, toFile, DETACHED_PROCESS,
                                  nullptr, nullptr, &si, &info_) != FALSE;
    }
    ~Started() {
        if (started_ && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(info_.hProcess, 99);
        if (started_) {
            CloseHandle(info_.hThread);
            CloseHandle(info_.hProcess);
        }
        if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
        DeleteFileW(path_);
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    bool Running() const { return started_; }
    DWORD Pid() const { return info_.dwProcessId; }
    // The exit code once it has ended; STILL_ACTIVE if it did not.
    DWORD Ended(DWORD patienceMs = 60000) const {
        WaitForSingleObject(info_.hProcess, patienceMs);
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(info_.hProcess, &code);
        return code;
    }
    std::string Output() const {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    wchar_t path_[MAX_PATH] = {};
    HANDLE file_ = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION info_{};
    bool started_ = false;
};

class Arguments : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(Program().empty()) << "LINAMP_232_EXE names the program";
        const DWORD com = 9;  // never COM1-COM4 under Wine
        ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"COM_ID", REG_DWORD, &com, sizeof com),
                  ERROR_SUCCESS);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kKey); }
};

TEST_F(Arguments, WhateverItIsGivenTheProgramOpensItsWindow) {
    const struct {
        const char* name;
        std::wstring args;
    } rows[] = {
        {"a file dropped on it", L"\"Z:\\tmp\\new firmware.pk1\""},
        {"an option it doesn't take", L"--frobnicate"},
        {"a Windows switch", L"/x"},
        {"several", L"one two --three"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Started program(r.args, true);
        ASSERT_TRUE(program.Running());
        const HWND main = Await([&] { return WindowOf(program.Pid(), L"TForm1"); });
        ASSERT_NE(main, nullptr) << "no window; ended with " << program.Ended(0) << ": "
                                 << program.Output();
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_EQ(program.Ended(), 0u);
        EXPECT_NE(program.Output().find("Linamp_232: ignored"), std::string::npos)
            << program.Output();
    }
}

TEST_F(Arguments, HelpAndVersionAnswerOnTheirStreamOrInABox) {
    const struct {
        const char* name;
        std::wstring args;
        bool toFile;
        const char* says;
    } rows[] = {
        {"/? to a console", L"/?", true, "Usage: Linamp_232 [OPTION]..."},
        {"--help to a console", L"--help", true, "Usage: Linamp_232 [OPTION]..."},
        {"--version to a console", L"--version", true, "Linamp_232 0."},
        {"/? from Run", L"/?", false, "Usage: Linamp_232 [OPTION]..."},
        {"--version from a shortcut", L"--version", false, "Linamp_232 0."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        // Without one of its own, a console the program could reach is this test's.
        if (!r.toFile) FreeConsole();
        Started program(r.args, r.toFile);
        ASSERT_TRUE(program.Running());
        if (r.toFile) {
            EXPECT_EQ(program.Ended(), 0u);
            EXPECT_EQ(program.Output().rfind(r.says, 0), 0u) << program.Output();
            EXPECT_EQ(WindowOf(program.Pid(), L"TForm1"), nullptr);
            continue;
        }
        const HWND box = Await([&] { return WindowOf(program.Pid(), L"#32770"); });
        ASSERT_NE(box, nullptr) << "no box; ended with " << program.Ended(0);
        wchar_t text[4096] = {};
        GetDlgItemTextW(box, 0xFFFF, text, 4096);  // the box's text control
        const std::wstring says(r.says, r.says + strlen(r.says));
        EXPECT_EQ(std::wstring(text).rfind(says, 0), 0u);
        PostMessageW(box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(program.Ended(), 0u);
        EXPECT_EQ(WindowOf(program.Pid(), L"TForm1"), nullptr);
    }
}

}  // namespace
