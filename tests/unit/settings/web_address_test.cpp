/*
 * Runs one table of strings through IsListenAddress and IsLoopbackAddress and compares both
 * answers with the expected pair. The rows cover IPv4, IPv6 and IPv4 written inside IPv6, then
 * strings both functions must refuse.
 */
#include <gtest/gtest.h>

#include "settings/WebAddress.h"

namespace linamp {
namespace {

TEST(WebAddress, TellsListenAndLoopbackAddresses) {
    // No row has loopback without listen: a string refused as a listen address is not loopback
    // either.
    struct Case {
        const char* address;
        bool listen, loopback;
    } const cases[]{
        {"127.0.0.1", true, true},
        {"127.255.0.9", true, true},
        {"0.0.0.0", true, false},
        {"192.0.2.10", true, false},
        {"128.0.0.1", true, false},
        {"255.255.255.255", true, false},
        {"::1", true, true},
        {"0:0:0:0:0:0:0:1", true, true},
        {"::", true, false},
        {"::2", true, false},
        {"1::", true, false},
        {"fe80::1", true, false},
        {"2001:db8:0:0:1:0:0:1", true, false},
        {"2001:DB8::a:B", true, false},
        {"::ffff:127.0.0.1", true, true},
        {"::ffff:192.0.2.1", true, false},
        {"::127.0.0.1", true, false},
        {"1:2:3:4:5:6:7::", true, false},
        {"1:2:3:4:5:6:1.2.3.4", true, false},
        // Not numeric, or not one address.
        {"", false, false},
        {"localhost", false, false},
        {"127.0.0.1:8734", false, false},
        {"[::1]", false, false},
        {"fe80::1%eth0", false, false},
        {"127.0.0", false, false},
        {"127.0.0.1.", false, false},
        {"127.0.0.01", false, false},
        {"256.0.0.1", false, false},
        {"1270.0.0.1", false, false},
        {" 127.0.0.1", false, false},
        {"127.0.0.1 ", false, false},
        {"1:2:3:4:5:6:7:8:9", false, false},
        {"1:2:3:4:5:6:7", false, false},
        {"1::2::3", false, false},
        {":::1", false, false},
        {"1:2:3:4:5:6:7:8::", false, false},
        {"12345::1", false, false},
        {"::g", false, false},
        {"1.2.3.4::", false, false},
        {"1:2:3:4:5:6:7:1.2.3.4", false, false},
        {":1", false, false},
        {"1:", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        // EXPECT rather than ASSERT, so one wrong answer hides neither the second check nor the
        // later rows.
        EXPECT_EQ(IsListenAddress(c.address), c.listen);
        EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback);
    }
}

}  // namespace
}  // namespace linamp
