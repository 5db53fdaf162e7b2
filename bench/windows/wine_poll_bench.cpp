// The connection engine over the Windows serial link, polling the simulator
// on COM9 under Wine (bench/wine_poll_cycle.sh runs it under with-ampsim):
// how long a disconnect takes from a stalled reply, then a stretch of
// steady polling whose cycle the script measures from the simulator's log.
//   wine_poll_bench [POLL_SECONDS [DISCONNECTS]]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "AmpsimConsole.h"
#include "engine/ConnectionController.h"
#include "link/serial/Win32SerialLink.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using linamp::ConnectionState;

// Measures disconnect latency, then the cycle time and CPU cost of steady polling, all from the
// main thread. The controller hands its results to the queue, whose waker sets an event; the serve
// loop wakes on it and drains the queue. The frame counter in the view is how the code knows that
// a connection is delivering and how many cycles a stretch held. Error text reported on the way
// stays in the view and decides the exit code at the end.
struct CountingView : linamp::ConnectionView {
    void ConnectProgress(linamp::ConnectStep) override {}
    void ShowAttemptFailure(const linamp::OpenFailure&) override {}
    void ShowLinkError(const std::string& m, const linamp::OpenFailure&) override { error = m; }
    void ShowQueryResult(const linamp::ScreenFrame&) override { ++frames; }
    void ShowSilence() override {}
    void ShowOffline() override {}
    void ShowLinkLost(const std::string& m, const linamp::OpenFailure&) override { error = m; }
    void ShowUnexpected(const std::string& m) override { error = m; }
    void StateChanged() override {}

    long frames = 0;
    std::string error;
};

// Adds kernel and user time of the whole process, so the threads of the engine count too. FILETIME
// ticks are 100 ns: 25,000,000 of them come out as 2.5 seconds.
double CpuSeconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    const auto sum = [](FILETIME t) {
        return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(sum(kernel) + sum(user)) / 1e7;
}

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    // atoi turns text that isn't a number into 0; with 0 disconnects the first loop is skipped and
    // no disconnect line is printed.
    const int pollSeconds = argc > 1 ? std::atoi(argv[1]) : 15;
    const int disconnects = argc > 2 ? std::atoi(argv[2]) : 10;
    if (!std::getenv("LINAMP_AMPSIM_CONSOLE")) {
        std::printf("run under tests/ui/win32/with-ampsim (bench/wine_poll_cycle.sh)\n");
        return 2;
    }

    linamp::Win32SerialLink link;
    link.SetComPort(9);
    linamp::MainThreadQueue queue;
    CountingView view;
    linamp::ConnectionController controller(linamp::SerialProfile(), queue, link, view);
    // The main thread as a front end runs it: asleep until a hand-off wakes it.
    HANDLE woken = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The event resets itself and stays set until a wait takes it, so a hand-off that arrives
    // between Drain and the next wait isn't lost.
    queue.SetWaker([woken] { SetEvent(woken); });
    // Drains the queue until done() holds or the limit passes, and returns whether it holds. With
    // a predicate that is always false it is a plain pause that keeps serving hand-offs.
    const auto serve = [&](const std::function<bool()>& done, Clock::duration limit) {
        const auto end = Clock::now() + limit;
        while (!done()) {
            // Rounded up, so that 0.4 ms left still waits 1 ms; rounding down would give 0 and end
            // the stretch early.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
            if (left.count() <= 0) break;
            // Waits 50 ms at most, so done() is looked at again even without a signal.
            WaitForSingleObject(woken, static_cast<DWORD>(std::min<long long>(left.count(), 50)));
            queue.Drain();
        }
        return done();
    };
    // Success needs a frame newer than the call: the count runs on across connections, so
    // comparing with zero would pass at once from the second one on.
    const auto connect = [&] {
        const long before = view.frames;
        return controller.Connect(true, {}) && serve([&] { return view.frames > before; }, 20s);
    };

    // Disconnects from a reply that never comes, each at another point of the wait.
    std::vector<double> cut;
    for (int i = 0; i < disconnects; ++i) {
        if (!connect()) {
            std::printf("no connection: %s\n", view.error.c_str());
            return 1;
        }
        linamp::test::AmpsimConsole().Send("fault silent");
        // Pauses run 400, 470, up to 1030 ms, then start over at i = 10.
        serve([] { return false; }, 400ms + 70ms * (i % 10));
        const auto start = Clock::now();
        controller.Disconnect();
        cut.push_back(Ms(Clock::now() - start));
        // Lifted before the next round, whose connect() waits for a frame.
        linamp::test::AmpsimConsole().Send("fault none");
    }

    if (!connect()) {
        std::printf("no connection: %s\n", view.error.c_str());
        return 1;
    }
    serve([] { return false; }, 2s);  // settle
    // Baselines are taken after the settling time, so the start of the connection doesn't weigh on
    // the averages.
    const long frames0 = view.frames;
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    serve([] { return false; }, std::chrono::seconds(pollSeconds));
    const double wall = Ms(Clock::now() - t0);
    const double cpu = CpuSeconds() - cpu0;
    const long frames = view.frames - frames0;
    controller.Disconnect();

    if (!cut.empty()) {
        // Sorting puts the median at size / 2, the upper of the two middle values for an even
        // count (index 5 of 10), and the maximum last.
        std::sort(cut.begin(), cut.end());
        std::printf("disconnect during a stalled reply: median %.1f ms, max %.1f ms over %zu\n",
                    cut[cut.size() / 2], cut.back(), cut.size());
    }
    // 100 frames in 15,000 ms give a mean cycle of 150 ms, and 0.3 s of CPU in that time 2%.
    // Without frames the cycle prints as 0.0 rather than dividing by zero.
    std::printf("engine side: %ld frames in %.1f s, mean cycle %.1f ms; CPU %.2f%% of one core\n",
                frames, wall / 1000, frames ? wall / frames : 0.0, cpu / (wall / 1000) * 100);
    // The waker goes before the handle it captured is closed, or a late hand-off would signal a
    // dead handle.
    queue.SetWaker({});
    CloseHandle(woken);
    return view.error.empty() ? 0 : 1;
}
