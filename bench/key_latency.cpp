// From a key event delivered to the main window to its command frame handed
// to the link, on the main thread: Linamp_232's window online on a scripted
// link that answers every poll, so the poll thread runs alongside.
// Prints median, 99th percentile and worst in microseconds.
//   build/plain/bench/key_latency [presses]      (default 5000)
#include <QApplication>
#include <QKeyEvent>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "GuiFixture.h"

using namespace linamp;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int presses = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;

    test::FormFixture f(SerialProfile());
    f.form->show();
    Clock::time_point handed{};
    f.link().OnWrite = [&](const test::ScriptedLink::Bytes& w) {
        if (w == test::ScriptedLink::Bytes(kQueryFrame.begin(), kQueryFrame.end()))
            f.link().Feed(BuildResponseFrame(0xFE, std::vector<std::uint8_t>(360, 33)));
        else if (w.size() == 6 && w[4] == cmd::Ant)
            handed = Clock::now();
    };
    if (!f.Connect()) {
        std::fprintf(stderr, "key_latency: the window did not come online\n");
        return 1;
    }

    std::vector<double> us;
    us.reserve(presses);
    for (int i = 0; i < presses; ++i) {
        handed = {};
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
        const auto start = Clock::now();
        QApplication::sendEvent(f.form.get(), &press);
        if (handed == Clock::time_point{}) {
            std::fprintf(stderr, "key_latency: press %d sent nothing\n", i);
            return 1;
        }
        us.push_back(std::chrono::duration<double, std::micro>(handed - start).count());
        QApplication::sendEvent(f.form.get(), &release);
        if (i % 50 == 0) QCoreApplication::processEvents();  // let polls be shown
    }
    std::sort(us.begin(), us.end());
    std::printf("key to link, %d presses: median %.1f us, p99 %.1f us, worst %.1f us\n", presses,
                us[us.size() / 2], us[us.size() * 99 / 100], us.back());
    return 0;
}
