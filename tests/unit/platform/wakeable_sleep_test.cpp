// The sleep a stop request cuts short: a wake ends the sleep under way and
// every later one, whichever comes first. A sleep that missed its wake would
// hang here for an hour, not fail late.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/WakeableSleep.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;

TEST(WakeableSleep, AWakeEndsTheSleepUnderWayAndEveryLaterOne) {
    struct Case {
        const char* name;
        bool wakeFirst;  // the wake comes before the sleep starts
    };
    for (const Case& c : {Case{"wake while asleep", false}, Case{"wake before the sleep", true}}) {
        SCOPED_TRACE(c.name);
        WakeableSleep sleep;
        if (c.wakeFirst) sleep.Wake();
        auto sleeper = std::async(std::launch::async, [&] { return sleep.For(1h); });
        if (!c.wakeFirst) sleep.Wake();
        EXPECT_FALSE(sleeper.get());
        EXPECT_FALSE(sleep.For(1h)) << "a later sleep must end at once too";
    }
}

TEST(WakeableSleep, UnwokenItSleepsItsTimeAndSaysSo) {
    WakeableSleep sleep;
    EXPECT_TRUE(sleep.For(1ms));
    EXPECT_TRUE(sleep.For(0ms));
    EXPECT_TRUE(sleep.For(-5ms)) << "a time already gone is no wake";
}

}  // namespace
}  // namespace linamp
