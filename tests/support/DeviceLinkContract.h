#pragma once
// What every DeviceLink keeps, run over each link with the simulator on its
// far end. A test program instantiates the suite for its link:
//
//   LINAMP_DEVICE_LINK_CONTRACT(Serial, LinkCase{"pty", [] { return std::make_unique<PtyFarEnd>(); }});
//
// Link-specific behaviour (timing per driver call, modem lines, reasons in
// words, hang-ups) stays in each link's own tests.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "link/DeviceLink.h"
#include "link/LinkStatus.h"

namespace linamp::test {

// One link and the simulator it reaches; made afresh for every case.
class LinkUnderTest {
public:
    virtual ~LinkUnderTest() = default;

    // A new link aimed at the simulator, not opened yet. Two of them reach
    // the same far end.
    virtual std::unique_ptr<DeviceLink> Make() = 0;
    // Sends a console line to the simulator and returns what it printed up
    // to text (empty when text did not come).
    virtual std::string Ask(const std::string& line, const std::string& text) = 0;

    // Whose status texts and checks Configure uses.
    virtual bool UsbProgram() const { return false; }
    // What Open answers while another link holds the far end.
    virtual LinkStatus HeldStatus() const { return status::InvalidHandle; }
    // What a read answers when Close on another thread ended its wait: the
    // serial links say the port went, a USB driver returns what it had.
    virtual LinkStatus ClosedReadStatus() const { return status::InvalidHandle; }
};

struct LinkCase {
    std::string name;
    std::function<std::unique_ptr<LinkUnderTest>()> make;
};
inline void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

// Names the instantiated cases; defined beside the suite, so naming it pulls
// the suite into the test program.
std::string LinkCaseName(const ::testing::TestParamInfo<LinkCase>& info);

class DeviceLinkContract : public ::testing::TestWithParam<LinkCase> {
protected:
    void SetUp() override;
    void TearDown() override;

    LinkUnderTest& Far() { return *far_; }
    DeviceLink& Link() { return *link_; }

    std::unique_ptr<LinkUnderTest> far_;
    std::unique_ptr<DeviceLink> link_;
};

}  // namespace linamp::test

#define LINAMP_DEVICE_LINK_CONTRACT(prefix, ...)                                         \
    using ::linamp::test::DeviceLinkContract;                                            \
    INSTANTIATE_TEST_SUITE_P(prefix, DeviceLinkContract, ::testing::Values(__VA_ARGS__), \
                             ::linamp::test::LinkCaseName)
