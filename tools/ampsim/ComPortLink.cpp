#include "ComPortLink.h"

#include <system_error>

#include "platform/UserDirs.h"

namespace ampsim {

namespace fs = std::filesystem;

fs::path ComPortLink::PortsDirectory() {
    // The terminal's own rule (linamp::PortsDirectory), so both find the link.
    const std::string dir = linamp::KavroConfigDirectory();
    return (dir.empty() ? fs::path(".config") / "Kavro" : fs::path(dir)) / "ports";
}

bool ComPortLink::Create(int number, const std::string& target, std::string& error) {
    if (number < 1 || number > 256) {
        error = "COM number must be 1 to 256";
        return false;
    }
    std::error_code ec;
    const fs::path dir = PortsDirectory();
    fs::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir.string() + ": " + ec.message();
        return false;
    }
    const fs::path path = dir / ("com" + std::to_string(number));
    const auto st = fs::symlink_status(path, ec);
    if (fs::exists(st)) {
        if (!fs::is_symlink(st)) {
            error = path.string() + " exists and is not a link; not touching it";
            return false;
        }
        if (fs::exists(path, ec)) {
            error = path.string() + " already leads to " + fs::read_symlink(path, ec).string() +
                    " (another simulator?); remove it to reuse the number";
            return false;
        }
    }
    path_ = path;
    return Place(target, error);
}

bool ComPortLink::Retarget(const std::string& target, std::string& error) {
    if (path_.empty()) return true;
    return Place(target, error);
}

bool ComPortLink::Place(const std::string& target, std::string& error) {
    // Made under a temporary name and renamed over, so the link never vanishes
    // for a terminal that looks it up meanwhile.
    std::error_code ec;
    const fs::path temp = path_.string() + ".new";
    fs::remove(temp, ec);
    fs::create_symlink(target, temp, ec);
    if (!ec) fs::rename(temp, path_, ec);
    if (ec) {
        error = "cannot create " + path_.string() + ": " + ec.message();
        fs::remove(temp, ec);
        path_.clear();
        return false;
    }
    target_ = target;
    return true;
}

void ComPortLink::Remove() {
    if (path_.empty()) return;
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path_, ec)) &&
        fs::read_symlink(path_, ec).string() == target_)
        fs::remove(path_, ec);
    path_.clear();
}

}  // namespace ampsim
