/*
 * Maps a COM number to a path in two steps, the operator's entry first and a fixed table after it.
 * The file system is asked only about the entry, so a path from the table may name a device that
 * does not exist.
 */
#include "link/serial/ComPorts.h"

#include <filesystem>
#include <system_error>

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

}  // namespace

std::optional<std::string> ComDevicePath(int n) {
    if (n <= 0) return std::nullopt;
    if (auto entry = OperatorEntry(n)) return entry;
    struct Range {
        int first;
        const char* prefix;
    };
    static constexpr Range ranges[] = {{1, "/dev/ttyS"}, {33, "/dev/ttyUSB"}, {65, "/dev/ttyACM"}};
    for (const Range& r : ranges) {
        // COM34 is in the second range: 34 - 33 = 1 gives /dev/ttyUSB1.
        if (n >= r.first && n < r.first + 32) return r.prefix + std::to_string(n - r.first);
    }
    return std::nullopt;
}

}  // namespace linamp
