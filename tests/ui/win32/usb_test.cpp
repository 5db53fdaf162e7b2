// The USB link over FTD2XX.DLL bound by ordinal: the stand-in library beside
// this program reaches the simulated device that ampsim serves over TCP.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <future>
#include <string>

#include "AmpsimConsole.h"
#include "LinkProbe.h"
#include "link/CheckStatus.h"
#include "link/usb/D2xxApi.h"
#include "link/usb/UsbLink.h"
#include "profile/ProgramProfile.h"
#include "protocol/Frames.h"
#include "protocol/PanelCommand.h"

namespace linamp::test {
namespace {

using Clock = std::chrono::steady_clock;

// Not a default of ours or of ampsim's: the serial number really travels.
const std::string kSerial = "WUSB-3K9";

std::uint32_t WriteFrame(UsbLink& link, const CommandFrame& frame) {
    std::uint32_t written = 0;
    EXPECT_EQ(link.Write(frame.data(), std::uint32_t(frame.size()), written), status::Ok);
    return written;
}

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

TEST_F(D2xxDevice, ListsOpensConfiguresPollsAndSendsKeys) {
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

    // A poll: the whole reply to a query.
    EXPECT_EQ(link.Purge(), status::Ok);
    EXPECT_EQ(WriteFrame(link, kQueryFrame), kCommandFrameSize);
    std::uint8_t reply[kFullResponseSize] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(link.Read(reply, kFullResponseSize, got), status::Ok);
    EXPECT_EQ(got, kFullResponseSize);
    EXPECT_EQ(reply[0], 0xAA);

    // A key: the antenna moves on.
    EXPECT_NE(Status().find("antenna: 1\n"), std::string::npos);
    EXPECT_EQ(WriteFrame(link, MakeCommandFrame(cmd::Ant)), kCommandFrameSize);
    EXPECT_NE(sim_.Ask("status", "antenna: 2\n").find("antenna: 2"), std::string::npos)
        << sim_.Output();

    // Let go, the device opens again, now as the first one listed.
    link.Close();
    link.SetIdAddressing(false, kSerial);
    std::uint32_t tries = 0;
    LinkStatus st = status::DeviceNotOpened;
    while (st == status::DeviceNotOpened && tries++ < 50) {
        st = link.Open();
        if (st == status::DeviceNotOpened) Sleep(20);
    }
    EXPECT_EQ(st, status::Ok) << OneLine(link.LastOpenFailure());
}

TEST_F(D2xxDevice, TimeoutsAreHonouredAndCancelIoCutsAWaitingRead) {
    UsbLink link(api_);
    ASSERT_NO_FATAL_FAILURE(Connect(link));
    std::uint8_t buffer[kFullResponseSize];
    std::uint32_t got = 9;

    // Nothing asked, nothing comes: the read waits out the update's timeout.
    ASSERT_EQ(link.SetTimeouts(3000, 3000), status::Ok);
    auto start = Clock::now();
    EXPECT_EQ(link.Read(buffer, 3, got), status::Ok);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(2900));
    EXPECT_EQ(got, 0u);

    // A long wait, cut by a cancel from another thread.
    ASSERT_EQ(link.SetTimeouts(60000, 1200), status::Ok);
    auto reader = std::async(std::launch::async, [&] {
        std::uint32_t n = 0;
        link.Read(buffer, kFullResponseSize, n);
        return n;
    });
    ASSERT_TRUE(ReadWaits(link));
    link.CancelIo();
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready)
        << "the read waited out its timeout";
    EXPECT_EQ(reader.get(), 0u);
    link.ResumeIo();

    // The link works on after the cancel.
    ASSERT_EQ(link.SetTimeouts(1200, 1200), status::Ok);
    EXPECT_EQ(link.Purge(), status::Ok);
    EXPECT_EQ(WriteFrame(link, kQueryFrame), kCommandFrameSize);
    EXPECT_EQ(link.Read(buffer, kFullResponseSize, got), status::Ok);
    EXPECT_EQ(got, kFullResponseSize);
}

}  // namespace
}  // namespace linamp::test
