#pragma once
// %APPDATA% pointed at a folder of the test's own for its lifetime, with the
// terminal's ports folder in it: port entries a test writes are the ones the
// program reads.

#include <windows.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace linamp::test {

class TempAppData {
public:
    TempAppData() {
        wchar_t base[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, base);
        dir_ = std::filesystem::path(base) /
               ("linamp-appdata-" + std::to_string(GetCurrentProcessId()));
        std::filesystem::create_directories(dir_ / "Kavro" / "ports");
        if (const wchar_t* old = _wgetenv(L"APPDATA")) old_ = old;
        _wputenv_s(L"APPDATA", dir_.wstring().c_str());
    }
    ~TempAppData() {
        _wputenv_s(L"APPDATA", old_.c_str());
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TempAppData(const TempAppData&) = delete;
    TempAppData& operator=(const TempAppData&) = delete;

    // The entry of COM port n.
    std::filesystem::path Entry(int n) const {
        return dir_ / "Kavro" / "ports" / ("com" + std::to_string(n));
    }

private:
    std::filesystem::path dir_;
    std::wstring old_;
};

}  // namespace linamp::test
