// The port driver's stored configuration against drivers of every size.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "link/serial/Win32CommConfig.h"

namespace linamp {
namespace {

// A driver whose stored configuration is `needs` bytes long, provider data
// (0x5A) behind the 52-byte head; `reportsWhenShort` is the size it names
// when the block offered is too small.
struct FakeDriver {
    FakeDriver(DWORD needs, DWORD reportsWhenShort, bool readFails)
        : needs(needs), reportsWhenShort(reportsWhenShort), readFails(readFails) {}

    DWORD needs;
    DWORD reportsWhenShort;
    bool readFails;

    // Counts refused calls as well as good ones, so the table can tell one attempt from a second
    // try at a larger size.
    int reads = 0;
    // Stays empty until the write call runs, which is how the test knows that nothing was written
    // back.
    std::vector<std::uint8_t> written;
    DWORD writtenSize = 0;

    // Both calls capture this driver by pointer, so it has to outlive them; the test keeps it in a
    // local for the whole case.
    CommConfigCalls Calls() {
        return {[this](COMMCONFIG* config, DWORD* size) {
                    ++reads;
                    // A refusal leaves the block untouched and changes the size alone. With needs
                    // 80 and a smaller block offered, the caller gets 80 back, and a second call
                    // with 80 bytes passes.
                    if (readFails || *size < needs) {
                        *size = reportsWhenShort;
                        return false;
                    }
                    auto* bytes = reinterpret_cast<std::uint8_t*>(config);
                    // The fill covers the head too, so it has to come before the fields set below.
                    // The DCB inside keeps the 0x5A bytes, which shows later whether the caller's
                    // settings replaced them.
                    std::memset(bytes, 0x5A, needs);
                    config->dwSize = needs;
                    config->wVersion = 1;
                    // Differs from the PST_RS232 expected in the written block, so that check
                    // passes only if StoreCommConfig set the field itself.
                    config->dwProviderSubType = PST_UNSPECIFIED;
                    *size = needs;
                    return true;
                },
                [this](COMMCONFIG* config, DWORD size) {
                    const auto* bytes = reinterpret_cast<const std::uint8_t*>(config);
                    written.assign(bytes, bytes + size);
                    writtenSize = size;
                    return true;
                }};
    }
};

TEST(StoreCommConfig, WritesBackWithTheSizeReadAndNeverFromAShortBlock) {
    struct Case {
        const char* name;
        DWORD needs;
        DWORD reportsWhenShort;
        bool readFails;
        bool stored;
        int reads;
    };
    // The last number is the count of reads. For the absurd size it is 1: a reported 0x7FFFFFFF
    // has to be turned down without a second read.
    const Case cases[] = {
        {"plain 52 bytes", 52, 52, false, true, 1},
        {"provider data: read again at its size", 80, 80, false, true, 2},
        {"names a size it then refuses", 200, 80, false, false, 2},
        {"short, and names no larger size", 80, 52, false, false, 1},
        {"absurd size", 80, 0x7FFFFFFF, false, false, 1},
        {"read fails", 52, 52, true, false, 1},
    };
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_115200;
    dcb.ByteSize = 8;
    dcb.ErrorChar = static_cast<char>(0xFF);

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriver d(c.needs, c.reportsWhenShort, c.readFails);
        EXPECT_EQ(StoreCommConfig(dcb, d.Calls()), c.stored);
        EXPECT_EQ(d.reads, c.reads);
        if (!c.stored) {
            EXPECT_TRUE(d.written.empty()) << "written back from a block not read whole";
            continue;
        }
        // Stops here on a mismatch, because the copy and the loop below index the written bytes up
        // to these sizes.
        ASSERT_EQ(d.writtenSize, d.needs);
        COMMCONFIG head;
        std::memcpy(&head, d.written.data(), sizeof head);
        EXPECT_EQ(std::memcmp(&head.dcb, &dcb, sizeof dcb), 0);
        EXPECT_EQ(head.dwProviderSubType, static_cast<DWORD>(PST_RS232));
        EXPECT_EQ(head.dwSize, d.needs) << "the driver's own fields are kept";
        // Starts behind the head: nothing to check for 52 bytes, bytes 52 to 79 for a driver that
        // needs 80.
        for (DWORD i = sizeof(COMMCONFIG); i < d.needs; ++i)
            ASSERT_EQ(d.written[i], 0x5A) << "provider data changed at " << i;
    }
}

}  // namespace
}  // namespace linamp
