// The network COM port against ampsim --rfc2217 on 127.0.0.1.
#include <string>

#include "SimFarEnd.h"
#include "link/net/Rfc2217Link.h"

namespace linamp::test {
namespace {

// Starts the simulator as an RFC 2217 server and hands the shared device link contract a network
// link pointed at it.
class Rfc2217FarEnd : public SimFarEnd {
public:
    Rfc2217FarEnd() {
        // Port 0 lets the system pick a free port, which the simulator then reports.
        const std::string at = Start({"--rfc2217", "127.0.0.1:0"}, "rfc2217: ");
        const auto colon = at.rfind(':');
        if (colon != std::string::npos)
            address_ = {at.substr(0, colon),
                        static_cast<std::uint16_t>(std::stoi(at.substr(colon + 1)))};
    }
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<Rfc2217Link>([](const std::string&) {});
        link->SetAddress(address_);
        return link;
    }

private:
    NetAddress address_;
};

LINAMP_DEVICE_LINK_CONTRACT(Net,
                            LinkCase{"rfc2217", [] { return std::make_unique<Rfc2217FarEnd>(); }});

}  // namespace
}  // namespace linamp::test
