#include "link/net/NetworkPortEntry.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/UserDirs.h"
#include "platform/WholeFile.h"

namespace linamp {

namespace fs = std::filesystem;

namespace {

// Far more than one address line: a larger file is something else.
constexpr std::uintmax_t kMaxEntrySize = 1024;

// Names as PortsDirectory gives them: the system's bytes, or UTF-8 on Windows,
// where a narrow path would be read in the ANSI code page.
fs::path PathOf(const std::string& name) {
#ifdef _WIN32
    return fs::path(WidePath(name));
#else
    return fs::path(name);
#endif
}

std::string NameOf(const fs::path& path) {
#ifdef _WIN32
    return Utf8FromWide(path.wstring());
#else
    return path.string();
#endif
}

}  // namespace

std::string PortsDirectory() {
    // The settings' own folder, so an entry and the settings that name its
    // port live side by side whatever the environment says.
    const std::string dir = KavroConfigDirectory();
    if (dir.empty()) return {};
    return NameOf(PathOf(dir) / "ports");
}

std::optional<NetworkEntry> ComNetworkEntry(int n) {
    if (n <= 0) return std::nullopt;
    const std::string dir = PortsDirectory();
    if (dir.empty()) return std::nullopt;
    const fs::path path = PathOf(dir) / ("com" + std::to_string(n));
    std::error_code ec;
    // The entry itself: a link always leads to a device, whatever it points at.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
    NetworkEntry entry{NameOf(path), std::nullopt, {}};
    if (fs::file_size(path, ec) > kMaxEntrySize) {
        entry.error = "too large for one line rfc2217://HOST:PORT";
        return entry;
    }
    std::ifstream in(path, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        entry.error = "cannot be read";
        entry.unreadable = true;
        return entry;
    }
    NetAddressParse parsed = ParseRfc2217Entry(text);
    entry.address = std::move(parsed.address);
    entry.error = std::move(parsed.error);
    return entry;
}

}  // namespace linamp
