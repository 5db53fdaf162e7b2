// A key event's way to the link in Linamp_232's window, online on a scripted
// link that answers every poll, so the poll thread runs alongside:
//  - key event -> its command frame handed to the link: the frame is written
//    by the command writer's thread, which stamps the time it hands it over;
//  - the main thread's own share: key event in -> sendEvent returns.
// Prints median, 99th percentile and worst in microseconds of each.
//   build/plain/bench/key_latency [presses]      (default 5000)
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <vector>

#include "GuiFixture.h"

using namespace linamp;
using Clock = std::chrono::steady_clock;

namespace {

void Report(const char* what, std::vector<double>& us) {
    std::sort(us.begin(), us.end());
    std::printf("%-32s %zu presses: median %7.1f us, p99 %7.1f us, worst %8.1f us\n", what,
                us.size(), us[us.size() / 2], us[us.size() * 99 / 100], us.back());
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;

    test::FormFixture f(SerialProfile());
    f.form->show();
    // Stamped on the writer's thread, read on the main thread: 0 until the
    // ANT frame of the current press reached the link.
    std::atomic<Clock::rep> handed{0};
    f.link().OnWrite = [&](const test::ScriptedLink::Bytes& w) {
        if (w == test::ScriptedLink::Bytes(kQueryFrame.begin(), kQueryFrame.end()))
            f.link().Feed(BuildResponseFrame(0xFE, std::vector<std::uint8_t>(360, 33)));
        else if (w.size() == 6 && w[4] == cmd::Ant)
            handed.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
    };
    if (!f.Connect()) {
        std::fprintf(stderr, "key_latency: the window did not come online\n");
        return 1;
    }

    std::vector<double> toLink, mainThread;
    toLink.reserve(presses);
    mainThread.reserve(presses);
    const auto us = [](Clock::duration d) {
        return std::chrono::duration<double, std::micro>(d).count();
    };
    for (int i = 0; i < presses; ++i) {
        handed.store(0, std::memory_order_relaxed);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        const auto start = Clock::now();
        QApplication::sendEvent(f.form.get(), &press);
        const auto returned = Clock::now();
        // The stamp is taken on the writer's thread before it goes idle, so
        // the wait's own wake-up is not in the figure.
        f.form->Session().Controller().WaitWritten();
        const Clock::rep stamp = handed.load(std::memory_order_acquire);
        if (stamp == 0) {
            std::fprintf(stderr, "key_latency: press %d sent nothing\n", i);
            return 1;
        }
        toLink.push_back(us(Clock::time_point(Clock::duration(stamp)) - start));
        mainThread.push_back(us(returned - start));
        QApplication::sendEvent(f.form.get(), &release);
        if (i % 50 == 0) QCoreApplication::processEvents();  // let polls be shown
    }
    Report("key event -> frame on the link", toLink);
    Report("key event on the main thread", mainThread);
    return 0;
}
