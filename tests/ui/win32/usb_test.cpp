// The USB link over FTD2XX.DLL bound by ordinal: the stand-in library beside
// this program reaches the simulated device that ampsim serves over TCP. The
// DeviceLink contract runs over it too.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <memory>
#include <string>

#include "AmpsimConsole.h"
#include "DeviceLinkContract.h"
#include "LinkProbe.h"
#include "link/CheckStatus.h"
#include "link/usb/D2xxApi.h"
#include "link/usb/UsbLink.h"
#include "profile/ProgramProfile.h"
#include "protocol/Frames.h"

namespace linamp::test {
namespace {

using Clock = std::chrono::steady_clock;

// Not a default of ours or of ampsim's: the serial number really travels.
const std::string kSerial = "WUSB-3K9";

TEST(D2xxLoad, TheStandInBindsEveryFunction) {
    D2xxApi api;
    std::string error;
    EXPECT_TRUE(api.Load(error)) << error;
    EXPECT_TRUE(api.Loaded());
    EXPECT_TRUE(api.Load(error)) << "a second Load is harmless";
}

TEST(D2xxLoad, AMissingLibraryOrFunctionIsSaidAndNothingCrashes) {
    const struct {
        const char* library;
        const char* reason;
    } cases[] = {
        {"FTD2XX_ABSENT.DLL", "the FTDI D2XX driver (FTD2XX_ABSENT.DLL) is not installed"},
        {"ftd2xx_partial.dll",
         "ftd2xx_partial.dll has no function at ordinal 72 (get device-information detail)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        D2xxApi api(c.library);
        std::string error;
        EXPECT_FALSE(api.Load(error));
        EXPECT_FALSE(api.Loaded());
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_NE(error.find("install the FTDI D2XX driver from the adapter's maker"),
                  std::string::npos)
            << error;

        // The terminal's own calls: a clear failure, never a crash.
        UsbLink link(api);
        EXPECT_EQ(link.Open(), status::DeviceNotFound);
        EXPECT_NE(link.LastOpenFailure().reason.find(c.reason), std::string::npos);
        EXPECT_EQ(CountDevices(api), 0u);
        EXPECT_NE(GetDeviceDetail(api).status, status::Ok);
        std::uint32_t got = 7;
        std::uint8_t byte = 0;
        EXPECT_EQ(api.Read(nullptr, &byte, 1, got), status::InvalidHandle);
        EXPECT_EQ(got, 0u);
        EXPECT_EQ(api.SetDtr(nullptr), status::InvalidHandle);
    }
}

class D2xxDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim_.Present()) << "run under tests/ui/win32/with-ampsim";
        std::string error;
        ASSERT_TRUE(api_.Load(error)) << error;
    }
    // Opened by the serial number and configured as a connect does it.
    void Connect(UsbLink& link) {
        link.SetIdAddressing(true, kSerial);
        ASSERT_EQ(link.Open(), status::Ok) << OneLine(link.LastOpenFailure());
        link.Configure(checker_);
    }
    std::string Status() { return sim_.Ask("status", "frames: "); }

    AmpsimConsole sim_;
    D2xxApi api_;
    StatusChecker checker_{UsbProfile()};
};

TEST_F(D2xxDevice, ListsOpensAndConfiguresTheDevice) {
    ASSERT_EQ(CountDevices(api_), 1u);
    DeviceDetail detail = GetDeviceDetail(api_);
    EXPECT_EQ(detail.status, status::Ok);
    EXPECT_EQ(detail.flags, 0u);
    EXPECT_EQ(detail.serial, kSerial);

    UsbLink link(api_);
    link.SetIdAddressing(true, "WUSB-OTHER");
    EXPECT_EQ(link.Open(), status::DeviceNotFound);
    ASSERT_NO_FATAL_FAILURE(Connect(link));

    // Held by us: listed with bit 0 of its flags, and no one else opens it.
    ASSERT_EQ(CountDevices(api_), 1u);
    detail = GetDeviceDetail(api_);
    EXPECT_EQ(detail.flags & ftdi::FlagOpened, ftdi::FlagOpened);
    UsbLink second(api_);
    EXPECT_EQ(second.Open(), status::DeviceNotOpened);

    // The configuration reached the device.
    EXPECT_NE(Status().find("lines: DTR set, RTS clear"), std::string::npos) << sim_.Output();
    EXPECT_NE(sim_.Ask("usb", "connections: ").find("line: 115200 8N1\n"), std::string::npos)
        << sim_.Output();

    // Let go, the device opens again, now as the first one listed.
    link.Close();
    link.SetIdAddressing(false, kSerial);
    // The device lets go once the simulator has seen the connection end.
    LinkStatus st = status::DeviceNotOpened;
    Within(kWaitPatience, [&] { return (st = link.Open()) != status::DeviceNotOpened; });
    EXPECT_EQ(st, status::Ok) << OneLine(link.LastOpenFailure());
}

TEST_F(D2xxDevice, AReadWaitsTheTimeoutSetForAnUpdate) {
    UsbLink link(api_);
    ASSERT_NO_FATAL_FAILURE(Connect(link));
    std::uint8_t buffer[3];
    std::uint32_t got = 9;
    // Nothing asked, nothing comes: the read waits out the update's timeout.
    ASSERT_EQ(link.SetTimeouts(3000, 3000), status::Ok);
    const auto start = Clock::now();
    EXPECT_EQ(link.Read(buffer, 3, got), status::Ok);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
    EXPECT_EQ(got, 0u);
}

// The same device through the DeviceLink contract every link keeps.
class D2xxFarEnd : public LinkUnderTest {
public:
    D2xxFarEnd() {
        std::string error;
        EXPECT_TRUE(api_.Load(error)) << error;
    }
    std::unique_ptr<DeviceLink> Make() override {
        auto link = std::make_unique<UsbLink>(api_);
        link->SetIdAddressing(true, kSerial);
        return link;
    }
    std::string Ask(const std::string& line, const std::string& text) override {
        return sim_.Ask(line, text);
    }
    bool UsbProgram() const override { return true; }
    LinkStatus HeldStatus() const override { return status::DeviceNotOpened; }
    // The driver's read returns what it had when the handle was let go.
    LinkStatus ClosedReadStatus() const override { return status::Ok; }

private:
    AmpsimConsole sim_;
    D2xxApi api_;
};

LINAMP_DEVICE_LINK_CONTRACT(D2xx,
                            LinkCase{"standin", [] { return std::make_unique<D2xxFarEnd>(); }});

}  // namespace
}  // namespace linamp::test
