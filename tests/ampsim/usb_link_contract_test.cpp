// The USB link over the simulated FTDI device that ampsim --usb serves.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "SimFarEnd.h"
#include "link/usb/SimFtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp::test {
namespace {

namespace fs = std::filesystem;

// Not a default of ours or of ampsim's: the serial number really travels.
const std::string kSerial = "CONTRACT-Q7";

// The simulator's socket folder, for this case alone.
fs::path FreshRuntimeDir() {
    static int counter = 0;
    const fs::path dir = fs::temp_directory_path() / ("usb_contract_" + std::to_string(::getpid()) +
                                                      "_" + std::to_string(counter++));
    fs::create_directories(dir);
    ::chmod(dir.c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    return dir;
}

class UsbFarEnd : public SimFarEnd {
public:
    UsbFarEnd() : dir_(FreshRuntimeDir()), api_(dir_ / "Kavro/ftdi") {
        Start({"--usb", kSerial}, "usb: ");
    }
    ~UsbFarEnd() override {
        sim_.reset();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<UsbLink>(api_);
        link->SetIdAddressing(true, kSerial);
        return link;
    }
    bool UsbProgram() const override { return true; }
    LinkStatus HeldStatus() const override { return status::DeviceNotOpened; }
    // The driver's read returns what it had when the handle was let go.
    LinkStatus ClosedReadStatus() const override { return status::Ok; }

private:
    fs::path dir_;
    SimFtdiApi api_;
};

LINAMP_DEVICE_LINK_CONTRACT(Usb,
                            LinkCase{"simulated", [] { return std::make_unique<UsbFarEnd>(); }});

}  // namespace
}  // namespace linamp::test
