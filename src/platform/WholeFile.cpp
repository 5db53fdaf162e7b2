/*
 * Replaces a file in one step: the bytes go to a .part file beside the target, are flushed, and
 * the closed file is renamed over the target. Once the part file is open, a failure at a later
 * step deletes it and reports that step's error, and the target keeps its old content. The Windows
 * half also holds the conversions between UTF-8 and wide strings that its paths and error texts go
 * through.
 */
#include "platform/WholeFile.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>

namespace linamp {

#ifdef _WIN32

std::wstring WidePath(const std::string& utf8) {
    if (utf8.empty()) return {};
    // The first call only measures, the second fills. The length is passed in, so no terminator is
    // counted or written.
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(n > 0 ? n : 0, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8FromWide(std::wstring_view wide) {
    if (wide.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), utf8.data(), n, nullptr,
                            nullptr);
    return utf8;
}

std::string WindowsErrorText(unsigned long code, unsigned long language) {
    // Wide: the ANSI text is in the code page, which UTF-8 readers garble
    // everywhere but in English.
    wchar_t* text = nullptr;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast
    // and the LocalFree. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = n && text ? Utf8FromWide(std::wstring_view(text, n))
                                : "Windows error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' '))
        out.pop_back();
    return out;
}

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    const std::wstring target = WidePath(path);
    const std::wstring temp = WidePath(path + ".part");
    HANDLE h = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = WindowsErrorText(GetLastError());
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(h);
    // Read before CloseHandle can change it. A short write may leave no error number;
    // ERROR_WRITE_FAULT then stands in below.
    DWORD code = ok ? 0 : GetLastError();
    if (!CloseHandle(h) && ok) {
        ok = false;
        code = GetLastError();
    }
    // Must come after CloseHandle: the part file was opened without sharing, so it could not be
    // renamed while h is open.
    if (ok && !MoveFileExW(temp.c_str(), target.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ok = false;
        code = GetLastError();
    }
    if (!ok) {
        error = WindowsErrorText(code ? code : ERROR_WRITE_FAULT);
        DeleteFileW(temp.c_str());
    }
    return ok;
}

#else

bool WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes,
                    std::string& error) {
    const std::string temp = path + ".part";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    // write may take fewer bytes than asked: if 4 of 10 go, the next round offers the other 6. An
    // interrupting signal only repeats the round.
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    const int writeErrno = done == bytes.size() ? 0 : (errno ? errno : EIO);
    const bool synced = writeErrno == 0 && ::fsync(fd) == 0;
    // Kept because close may overwrite errno.
    const int syncErrno = errno;
    const bool closed = ::close(fd) == 0;
    // The tests run left to right, so rename is reached only when the write, the flush and the
    // close succeeded. errno below is then that of close or rename.
    if (writeErrno != 0 || !synced || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = std::strerror(writeErrno ? writeErrno : (!synced ? syncErrno : errno));
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

#endif

}  // namespace linamp
