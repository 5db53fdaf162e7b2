#pragma once
// The simulator's console as a Windows test sees it under tests/ui/win32/with-ampsim:
// lines go to its console FIFO, its answers are read back from its output file.

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace linamp::test {

class AmpsimConsole {
public:
    AmpsimConsole() {
        const char* console = std::getenv("LINAMP_AMPSIM_CONSOLE");
        const char* output = std::getenv("LINAMP_AMPSIM_OUTPUT");
        if (console && output) {
            console_ = console;
            output_ = output;
        }
    }

    // False when the test was not started by with-ampsim.
    bool Present() const { return !console_.empty(); }

    // One console line; returns false if the FIFO could not be written.
    bool Send(const std::string& line) const {
        HANDLE h = CreateFileA(console_.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        const std::string text = line + "\n";
        DWORD n = 0;
        const bool ok = WriteFile(h, text.data(), DWORD(text.size()), &n, nullptr) && n == text.size();
        CloseHandle(h);
        return ok;
    }

    // Everything the simulator printed so far.
    std::string Output() const {
        std::string all;
        HANDLE h = CreateFileA(output_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE) return all;
        char buf[4096];
        DWORD n = 0;
        while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) all.append(buf, n);
        CloseHandle(h);
        return all;
    }

    // Sends line and returns what the simulator printed after it once text
    // appears there (empty if it did not within the patience).
    std::string Ask(const std::string& line, const std::string& text,
                    std::chrono::milliseconds patience = std::chrono::seconds(10)) const {
        const std::size_t from = Output().size();
        if (!Send(line)) return {};
        return WaitFor(text, from, patience);
    }

    std::string WaitFor(const std::string& text, std::size_t from,
                        std::chrono::milliseconds patience = std::chrono::seconds(10)) const {
        const auto until = std::chrono::steady_clock::now() + patience;
        do {
            const std::string all = Output();
            if (all.size() > from && all.find(text, from) != std::string::npos)
                return all.substr(from);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < until);
        return {};
    }

private:
    std::string console_;
    std::string output_;
};

}  // namespace linamp::test
