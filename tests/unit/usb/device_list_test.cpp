/*
 * Checks the two free functions that ask the driver about attached devices, CountDevices and
 * GetDeviceDetail. Each table row scripts a fresh FakeFtdiApi, calls the function once, then
 * compares both the answer and the driver calls it took.
 */
#include <gtest/gtest.h>

#include <string>

#include "FakeFtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp {
namespace {

using test::FakeFtdiApi;

TEST(CountDevices, AnswersTheDriversCountAndZeroWhenTheListFails) {
    struct Case {
        std::uint32_t devices;
        LinkStatus status;
        std::uint32_t count;
    };
    const Case cases[] = {
        {0, status::Ok, 0},
        {1, status::Ok, 1},
        {3, status::Ok, 3},
        {2, status::IoError, 0},  // the driver wrote nothing: no device at all
    };
    for (const auto& c : cases) {
        FakeFtdiApi api;
        api.deviceCount = c.devices;
        api.SetStatus("CreateDeviceInfoList", c.status);
        EXPECT_EQ(CountDevices(api), c.count);
        // One call is enough for a count: no entry is opened or asked for its details.
        EXPECT_EQ(api.Ops(), std::vector<std::string>{"CreateDeviceInfoList"});
    }
}

TEST(GetDeviceDetail, ReadsEntryZeroWithItsStatusFlagsAndSerial) {
    struct Case {
        LinkStatus status;
        std::uint32_t flags;
        std::string driverSerial;
        std::string serial;
    };
    // Longer than the 31 characters that fit beside the terminator in 32 bytes, so 9 of the 40
    // must be cut. The row with exactly 31 must come through whole, and the one with an embedded
    // NUL ends at it, as a C string would.
    const std::string longSerial(40, 'Q');
    const Case cases[] = {
        {status::Ok, 0, "FT4XQ21A", "FT4XQ21A"},
        {status::Ok, 1, "FT4XQ21A", "FT4XQ21A"},  // held open elsewhere
        {status::DeviceNotFound, 0, "", ""},
        {status::Ok, 0, longSerial, std::string(31, 'Q')},  // the driver's 32-byte buffer
        {status::Ok, 0, std::string(31, 'R'), std::string(31, 'R')},
        {status::Ok, 0, std::string("AB\0CD", 5), "AB"},
    };
    for (const auto& c : cases) {
        FakeFtdiApi api;
        api.SetStatus("GetDeviceInfoDetail", c.status);
        api.detailFlags = c.flags;
        api.detailSerial = c.driverSerial;
        const DeviceDetail d = GetDeviceDetail(api);
        EXPECT_EQ(d.status, c.status);
        EXPECT_EQ(d.flags, c.flags);
        EXPECT_EQ(d.serial, c.serial);
        const auto calls = api.CallsOf("GetDeviceInfoDetail");
        // Stops here on a wrong count, since calls[0] is read next.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, std::vector<std::uint32_t>{0});
    }
}

}  // namespace
}  // namespace linamp
