// The connection engine over the Windows serial link, end to end against the
// simulator on COM9, with no window: connect, poll, the ON pulse, and a
// disconnect that does not wait out a stalled reply.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "AmpsimConsole.h"
#include "engine/ConnectionController.h"
#include "link/serial/Win32SerialLink.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct CountingView : ConnectionView {
    void ConnectProgress(ConnectStep) override {}
    void ShowAttemptFailure(const OpenFailure&) override {}
    void ShowLinkError(const std::string& m, const OpenFailure&) override { errors.push_back(m); }
    void ShowQueryResult(const ScreenFrame& f) override {
        ++frames;
        lastStatus = f.StatusByte;
    }
    void ShowSilence() override { ++silences; }
    void ShowOffline() override {}
    void ShowLinkLost(const std::string& m, const OpenFailure&) override { errors.push_back(m); }
    void ShowUnexpected(const std::string& m) override { errors.push_back(m); }
    void StateChanged() override {}

    int frames = 0;
    int silences = 0;
    std::uint8_t lastStatus = 0;
    std::vector<std::string> errors;
};

TEST(Win32SerialEngine, PollsPulsesAndDisconnectsAtOnceFromAStalledReply) {
    test::AmpsimConsole sim;
    ASSERT_TRUE(sim.Present()) << "run under tests/ui/win32/with-ampsim";
    ASSERT_FALSE(sim.Ask("fault none", "ok").empty());

    Win32SerialLink link;
    link.SetComPort(9);
    MainThreadQueue queue;
    CountingView view;
    ConnectionController controller(SerialProfile(), queue, link, view);
    const auto serve = [&](const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
        const auto end = Clock::now() + limit;
        while (!done() && Clock::now() < end) {
            queue.Drain();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };

    ASSERT_TRUE(controller.Connect(true, {}));
    ASSERT_TRUE(serve([&] { return view.frames >= 5; })) << "frames: " << view.frames;
    EXPECT_EQ(controller.State(), ConnectionState::Online);
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();

    // The ON key's pulse: the modem-line calls Wine's pty refuses are no link failure.
    ASSERT_TRUE(controller.PowerOn());
    const int pulsed = view.frames;
    ASSERT_TRUE(serve([&] {
        return controller.State() == ConnectionState::Online && !controller.WorkerRunning() &&
               view.frames >= pulsed + 2;
    }));
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();

    // Cut after 100 bytes: the data read then waits 1000 + 100 ms per missing byte (~28 s).
    ASSERT_FALSE(sim.Ask("fault truncated", "ok").empty());
    const int before = view.frames;
    serve([] { return false; }, 1s);  // the poll thread is parked in the rest of a reply now
    EXPECT_LE(view.frames, before + 1) << "replies still came whole";

    const auto start = Clock::now();
    ASSERT_TRUE(controller.Disconnect());
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_LT(ms.count(), 5000) << "the disconnect waited out the stalled read";
    EXPECT_EQ(controller.State(), ConnectionState::Offline);
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(controller.LiveThreads(), 0u);
    EXPECT_TRUE(view.errors.empty()) << view.errors.front();
    ASSERT_FALSE(sim.Ask("fault none", "ok").empty());

    // The port was let go whole: a new connect polls again.
    const int afterwards = view.frames;
    ASSERT_TRUE(controller.Connect(true, {}));
    EXPECT_TRUE(serve([&] { return view.frames >= afterwards + 3; }));
    EXPECT_TRUE(controller.Disconnect());
}

}  // namespace
}  // namespace linamp
