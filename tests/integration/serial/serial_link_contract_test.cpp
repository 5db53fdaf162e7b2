// The serial link on a pseudo-terminal that ampsim --pty serves.
#include <cstdlib>
#include <filesystem>

#include "SimFarEnd.h"
#include "TempConfigHome.h"
#include "link/serial/SerialLink.h"

namespace linamp::test {
namespace {

class PtyFarEnd : public SimFarEnd {
public:
    static constexpr int kPort = 43;  // a USB-serial number, mapped to the pty below

    PtyFarEnd() {
        home_.Link(kPort, Start({"--pty"}, "pty: "));
        // The port's lock file in a folder of our own, never the machine's.
        locks_ = home_.Root() / "locks";
        std::filesystem::create_directories(locks_);
    }
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<SerialLink>([](const std::string&) {});
        link->SetComPort(kPort);
        link->SetLockDirectory(locks_.string());
        return link;
    }

private:
    TempConfigHome home_;
    std::filesystem::path locks_;
};

LINAMP_DEVICE_LINK_CONTRACT(Serial, LinkCase{"pty", [] { return std::make_unique<PtyFarEnd>(); }});

}  // namespace
}  // namespace linamp::test
