/*
 * Makes the web view's tokens, checks their form, compares them and keeps each in a small file.
 * Load reads both files through ReadToken, which turns a missing or damaged one into an empty
 * string, and makes a new control token when that one is empty. Renew replaces the control token
 * and either replaces or removes the view token. Both report failure as a set with an empty
 * control token and a reason in why, so callers test control first. WebTokenFiles itself holds
 * just the folder and the program name; the files are the state.
 */
#include "ui/web/WebTokens.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <aclapi.h>
#include <bcrypt.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace linamp {
namespace {

// True means that all n bytes were filled; after false the buffer may be partly written and must
// not be used.
bool RandomBytes(std::uint8_t* out, std::size_t n) {
#ifdef _WIN32
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(n), BCRYPT_USE_SYSTEM_PREFERRED_RNG) ==
           0;
#else
    std::size_t got = 0;
    // getrandom may give fewer bytes than asked for, or be interrupted by a signal before it gave
    // any, so the loop goes on from got until the buffer is full.
    while (got < n) {
        const ssize_t r = getrandom(out + got, n - got, 0);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(r);
    }
    return true;
#endif
}

std::string ReadToken(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string token;
    if (!in || !std::getline(in, token)) return {};
    // The file is read in binary mode, so a CRLF line end leaves its '\r' here, and 33 characters
    // would fail the length check.
    if (!token.empty() && token.back() == '\r') token.pop_back();
    return WellFormedToken(token) ? token : std::string();
}

// Written whole under a temporary name made for the user alone, then renamed
// over the old one: no moment where another user could read it.
bool WriteToken(const std::filesystem::path& file, const std::string& token, std::string& why) {
    // The temporary file lies in the same folder as the real one, so the rename stays within one
    // file system and replaces the old file in one step.
    const std::filesystem::path part = file.string() + ".part";
    const std::string line = token + "\n";
#ifdef _WIN32
    // %APPDATA% is the user's own; the file inherits its folder's rights.
    HANDLE h = CreateFileW(part.wstring().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        why = "cannot write " + part.string();
        return false;
    }
    DWORD written = 0;
    // A short write counts as a failure, and the data is flushed before the move, so the old token
    // is replaced only by a complete one.
    const bool ok = WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size() && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok || !MoveFileExW(part.wstring().c_str(), file.wstring().c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(part.wstring().c_str());
        why = "cannot write " + file.string();
        return false;
    }
    return true;
#else
    ::unlink(part.c_str());
    // With O_EXCL the file must be new, so a leftover with wider rights is not reused; the unlink
    // before it clears what an interrupted run left.
    const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = "cannot write " + part.string() + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = ::fchmod(fd, 0600) == 0 &&
                    ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size()) &&
                    ::fsync(fd) == 0;
    // close may change errno, so the reason is kept before it.
    const int err = errno;
    ::close(fd);
    if (!ok || ::rename(part.c_str(), file.c_str()) != 0) {
        // ok tells which step failed: if it is true the rename did, and errno is its own;
        // otherwise err has the earlier reason.
        why = "cannot write " + file.string() + ": " + std::strerror(ok ? errno : err);
        ::unlink(part.c_str());
        return false;
    }
    return true;
#endif
}

bool MakeFolder(const std::filesystem::path& dir, std::string& why) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        why = "cannot make " + dir.string() + ": " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

// Each byte gives two digits, the high half first: 0x3f becomes "3f". So 16 bytes make the 32
// characters WellFormedToken asks for.
std::string RandomToken() {
    std::uint8_t bytes[16];
    if (!RandomBytes(bytes, sizeof bytes)) return {};
    static const char hex[] = "0123456789abcdef";
    std::string token;
    for (std::uint8_t b : bytes) {
        token += hex[b >> 4];
        token += hex[b & 15];
    }
    return token;
}

bool TokensEqual(std::string_view a, std::string_view b) {
    // The length is no secret (always 32); the bytes are.
    if (a.size() != b.size()) return false;
    // Differences are gathered with OR over the whole length instead of returning at the first
    // one; volatile keeps the compiler from cutting the loop short.
    volatile unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool WellFormedToken(std::string_view token) {
    if (token.size() != 32) return false;
    for (char c : token)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

WebTokenFiles::WebTokenFiles(std::filesystem::path dir, std::string program)
    : dir_(std::move(dir)), program_(std::move(program)) {}

std::filesystem::path WebTokenFiles::ControlFile() const {
    return dir_ / (program_ + ".web-token");
}

std::filesystem::path WebTokenFiles::ViewFile() const {
    return dir_ / (program_ + ".web-view-token");
}

WebTokenSet WebTokenFiles::Load(std::string& why) const {
    // A missing view token stays empty here; only Renew makes one.
    WebTokenSet set{ReadToken(ControlFile()), ReadToken(ViewFile())};
    if (!set.control.empty()) return set;
    set.control = RandomToken();
    if (set.control.empty()) {
        why = "the system gave no random numbers";
        return {};
    }
    if (!MakeFolder(dir_, why) || !WriteToken(ControlFile(), set.control, why)) return {};
    return set;
}

WebTokenSet WebTokenFiles::Renew(bool withViewToken, std::string& why) const {
    WebTokenSet set{RandomToken(), withViewToken ? RandomToken() : std::string()};
    // Both tokens exist before a file is touched, so a failing random source leaves the old files
    // as they were.
    if (set.control.empty() || (withViewToken && set.view.empty())) {
        why = "the system gave no random numbers";
        return {};
    }
    if (!MakeFolder(dir_, why) || !WriteToken(ControlFile(), set.control, why)) return {};
    if (withViewToken) {
        // The control file is already new at this point. A caller that gets the empty set has to
        // Load again to learn which tokens are on file.
        if (!WriteToken(ViewFile(), set.view, why)) return {};
    } else {
        std::error_code ec;
        std::filesystem::remove(ViewFile(), ec);
    }
    return set;
}

}  // namespace linamp
