#pragma once
// The simulator as a child process on the far end of a link under the
// DeviceLink contract (Linux). Users define AMPSIM_PATH, as for SimProcess.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DeviceLinkContract.h"
#include "SimProcess.h"

namespace linamp::test {

class SimFarEnd : public LinkUnderTest {
public:
    std::string Ask(const std::string& line, const std::string& text) override {
        sim_->Say(line);
        std::string said;
        // Lines the simulator prints by itself (a client came or went) are passed over.
        for (std::string got = sim_->Line(); !got.empty(); got = sim_->Line()) {
            said += got + "\n";
            if (got.rfind(text, 0) == 0) return said;
        }
        return {};
    }

protected:
    // Starts the simulator and returns the rest of the line it announces
    // itself with ("pty: ", "rfc2217: ", "usb: ").
    std::string Start(std::vector<std::string> args, const std::string& announce) {
        sim_ = std::make_unique<SimProcess>(std::move(args));
        const std::string line = sim_->LineStartingWith(announce);
        EXPECT_FALSE(line.empty()) << "the simulator did not announce " << announce;
        return line.empty() ? line : line.substr(announce.size());
    }

    std::unique_ptr<SimProcess> sim_;
};

}  // namespace linamp::test
