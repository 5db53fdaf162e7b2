// The modem-line calls of the serial link, seen through its seam: a pty has
// no modem lines, so the real ioctl could show nothing here.
#include <gtest/gtest.h>
#include <sys/ioctl.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "PtyPeer.h"
#include "TempConfigHome.h"
#include "engine/ConnectionController.h"
#include "link/serial/SerialLink.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;

// One recorded call to the line function. The descriptor is left out, so whole sequences compare
// equal whatever number the port got.
struct LineCall {
    unsigned long request;
    int bits;
    bool operator==(const LineCall&) const = default;
};

// Lets a failed comparison of call lists print readable entries: {TIOCMBIC, both} comes out as
// "release DTR RTS".
std::ostream& operator<<(std::ostream& out, const LineCall& c) {
    out << (c.request == TIOCMBIS ? "assert" : c.request == TIOCMBIC ? "release" : "?");
    if (c.bits & TIOCM_DTR) out << " DTR";
    if (c.bits & TIOCM_RTS) out << " RTS";
    return out;
}

struct QuietView : ConnectionView {
    void ConnectProgress(ConnectStep) override {}
    void ShowAttemptFailure(const OpenFailure&) override {}
    void ShowLinkError(const std::string&, const OpenFailure&) override {}
    void ShowQueryResult(const ScreenFrame&) override {}
    void ShowSilence() override {}
    void ShowOffline() override {}
    void ShowLinkLost(const std::string&, const OpenFailure&) override {}
    void ShowUnexpected(const std::string&) override {}
    void StateChanged() override {}
};

TEST(SerialModemLines, ReleasedAtOpenPulsedInOrderByOnAndReleasedAtClose) {
    test::TempConfigHome home;
    test::PtyPeer peer;
    home.Link(41, peer.SlavePath());
    std::mutex m;
    std::vector<LineCall> calls;
    // Takes the place of the ioctl and answers 0 for success. The mutex is there because calls may
    // arrive from a thread other than the test's.
    SerialLink link({}, [&](int fd, unsigned long request, int bits) {
        EXPECT_GE(fd, 0);
        std::lock_guard lock(m);
        calls.push_back({request, bits});
        return 0;
    });
    link.SetComPort(41);
    link.SetLockDirectory(home.Root().string());

    MainThreadQueue queue;
    QuietView view;
    ConnectionController controller(SerialProfile(), queue, link, view, {2ms, 30ms, 5ms});
    // Plays the main thread: it drains the queue between looks at the condition, for at most 5000
    // rounds. The last done() counts what the final drain brought about.
    const auto serve = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            queue.Drain();
            std::this_thread::sleep_for(1ms);
        }
        return done();
    };
    ASSERT_TRUE(controller.Connect(true, {}));
    ASSERT_TRUE(serve([&] { return controller.State() == ConnectionState::Online; }));
    ASSERT_TRUE(controller.PowerOn());
    // The state was already Online before PowerOn, so it alone could end the wait too early; the
    // worker must have finished as well.
    ASSERT_TRUE(serve([&] {
        return controller.State() == ConnectionState::Online && !controller.WorkerRunning();
    }));
    ASSERT_TRUE(controller.Disconnect());

    const int both = TIOCM_DTR | TIOCM_RTS;
    std::lock_guard lock(m);
    // Compares order and count together, so an extra, missing or swapped call fails. Disconnect
    // has to come first, as it produces the last entry.
    EXPECT_EQ(calls, (std::vector<LineCall>{
                         {TIOCMBIC, both},       // open: both released
                         {TIOCMBIC, TIOCM_DTR},  // ON: ClearDtr,
                         {TIOCMBIS, TIOCM_RTS},  //     SetRts, the pulse,
                         {TIOCMBIS, TIOCM_DTR},  //     SetDtr,
                         {TIOCMBIC, TIOCM_RTS},  //     ClearRts
                         {TIOCMBIC, both},       // close: both released
                     }));
}

TEST(SerialModemLines, AFailingLineCallIsReportedAndChangesNothingElse) {
    test::TempConfigHome home;
    test::PtyPeer peer;
    home.Link(41, peer.SlavePath());
    // What a pty answers: no modem lines.
    SerialLink link({}, [](int, unsigned long, int) {
        // Fails the way ioctl does, with -1 and the reason in errno.
        errno = ENOTTY;
        return -1;
    });
    link.SetComPort(41);
    link.SetLockDirectory(home.Root().string());
    // Opening releases both lines through this same failing function, yet Open must still succeed.
    ASSERT_EQ(link.Open(), status::Ok);
    EXPECT_EQ(link.SetDtr(), status::IoError);
    EXPECT_EQ(link.ClearRts(), status::IoError);
    EXPECT_TRUE(link.IsOpen());
    link.Close();
    // A closed link answers InvalidHandle rather than IoError, so the two cases stay
    // distinguishable.
    EXPECT_EQ(link.SetDtr(), status::InvalidHandle);
}

}  // namespace
}  // namespace linamp
