#include "link/serial/ComPorts.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/UserDirs.h"

namespace linamp {

namespace fs = std::filesystem;

namespace {

std::optional<std::string> OperatorEntry(int n) {
    const std::string dir = PortsDirectory();
    if (dir.empty()) return std::nullopt;
    const fs::path entry = fs::path(dir) / ("com" + std::to_string(n));
    std::error_code ec;
    // symlink_status: a dangling link still claims the number, and opening it then fails.
    if (!fs::exists(fs::symlink_status(entry, ec))) return std::nullopt;
    const fs::path target = fs::canonical(entry, ec);
    return ec ? entry.string() : target.string();
}

// Far more than one address line: a larger file is something else.
constexpr std::uintmax_t kMaxEntrySize = 1024;

}  // namespace

std::optional<NetworkEntry> ComNetworkEntry(int n) {
    if (n <= 0) return std::nullopt;
    const std::string dir = PortsDirectory();
    if (dir.empty()) return std::nullopt;
    const fs::path path = fs::path(dir) / ("com" + std::to_string(n));
    std::error_code ec;
    // The entry itself: a link always leads to a device, whatever it points at.
    if (!fs::is_regular_file(fs::symlink_status(path, ec))) return std::nullopt;
    NetworkEntry entry{path.string(), std::nullopt, {}};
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

std::string PortsDirectory() {
    // The settings' own folder, so a link and the settings that name its port
    // live side by side whatever the environment says.
    const std::string dir = KavroConfigDirectory();
    return dir.empty() ? std::string() : dir + "/ports";
}

std::optional<std::string> ComDevicePath(int n) {
    if (n <= 0) return std::nullopt;
    if (auto entry = OperatorEntry(n)) return entry;
    struct Range {
        int first;
        const char* prefix;
    };
    static constexpr Range ranges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
    for (const Range& r : ranges) {
        if (n >= r.first && n < r.first + 32) return r.prefix + std::to_string(n - r.first);
    }
    return std::nullopt;
}

}  // namespace linamp
