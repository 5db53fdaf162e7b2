#include <gtest/gtest.h>

#include <vector>

#include "link/usb/LibFtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp {
namespace {

// Runs on machines without an FTDI device: what the backend must say then.
class LibFtdiWithoutDevice : public ::testing::Test {
protected:
    void SetUp() override {
        std::uint32_t count = 99;
        EXPECT_EQ(api.CreateDeviceInfoList(count), status::Ok);
        if (count != 0) GTEST_SKIP() << "an FTDI device is attached";
    }
    LibFtdiApi api;
};

TEST_F(LibFtdiWithoutDevice, EnumeratesNothingAndFindsNothingToOpen) {
    EXPECT_EQ(CountDevices(api), 0u);
    std::uint32_t flags = 0;
    std::string serial;
    EXPECT_EQ(api.GetDeviceInfoDetail(0, flags, serial), status::DeviceNotFound);
    EXPECT_NE(GetDeviceDetail(api).status, status::Ok);

    FtdiHandle handle = nullptr;
    EXPECT_EQ(api.OpenByIndex(0, handle), status::DeviceNotFound);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(api.OpenBySerial("FT4XQ21A", handle), status::DeviceNotFound);
    EXPECT_EQ(handle, nullptr);
}

TEST_F(LibFtdiWithoutDevice, UsbLinkOverItStaysClosed) {
    UsbLink link(api);
    EXPECT_EQ(link.Open(), status::DeviceNotFound);
    link.SetIdAddressing(true, "FT4XQ21A");
    EXPECT_EQ(link.Open(), status::DeviceNotFound);
    EXPECT_FALSE(link.IsOpen());
    std::vector<std::uint8_t> buf(6);
    std::uint32_t n = 0;
    EXPECT_EQ(link.Write(buf.data(), 6, n), status::InvalidHandle);
    link.CyclePort();
    link.Close();
}

TEST(LibFtdiApi, CallsWithoutAHandleFailAsInvalidHandle) {
    LibFtdiApi api;
    std::uint8_t buf[4] = {};
    std::uint32_t n = 9;
    EXPECT_EQ(api.Read(nullptr, buf, 4, n), status::InvalidHandle);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(api.Write(nullptr, buf, 4, n), status::InvalidHandle);
    EXPECT_EQ(api.SetBaudRate(nullptr, 115200), status::InvalidHandle);
    EXPECT_EQ(api.SetResetPipeRetryCount(nullptr, 10000), status::InvalidHandle);
    EXPECT_EQ(api.SetDtr(nullptr), status::InvalidHandle);
    EXPECT_EQ(api.Purge(nullptr, 3), status::InvalidHandle);
    EXPECT_EQ(api.CyclePort(nullptr), status::InvalidHandle);
    EXPECT_EQ(api.Close(nullptr), status::InvalidHandle);
}

}  // namespace
}  // namespace linamp
