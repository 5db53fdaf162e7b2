// How long the window waits on the wire: Linamp_232's main window on the real
// serial link against ampsim paced at 115200 baud over a pty, or with
// --rfc2217 over the network to `ampsim --rfc2217` on loopback.
//  - Disconnect while a reply has stopped part-way (fault truncated): the time
//    from the click to the offline state;
//  - the longest span the main thread is blocked (a 1 ms timer's largest gap)
//    during connect, disconnect, ON and closing the window.
// Prints median and worst over the rounds.
//   build/plain/bench/connection_latency [--rfc2217] [rounds]      (default 10)
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "FakeDialogs.h"
#include "core/QueueWaker.h"
#include "core/TForm1.h"
#include "core/programs/SerialProgramLink.h"
#include "keypad/TKeyForm.h"
#include "settings/QSettingsBackend.h"

using namespace linamp;

namespace {

constexpr int kCom = 9;

// The largest gap between two ticks of a 1 ms timer: how long the main
// thread was kept from its event loop.
class BlockMeter {
public:
    BlockMeter() {
        timer_.setInterval(1);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            worst_ = std::max(worst_, now - last_);
            last_ = now;
        });
        clock_.start();
        timer_.start();
    }
    void Reset() {
        last_ = clock_.nsecsElapsed();
        worst_ = 0;
    }
    // A span measured directly (a call that returned) counts as a block too.
    void Blocked(qint64 ns) { worst_ = std::max(worst_, ns); }
    double WorstMs() const { return worst_ / 1e6; }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0, worst_ = 0;
};

bool Run(const std::function<bool()>& until, int ms = 10000) {
    QElapsedTimer t;
    t.start();
    while (!until()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

qint64 Timed(const std::function<void()>& fn) {
    QElapsedTimer t;
    t.start();
    fn();
    return t.nsecsElapsed();
}

void Report(const char* what, std::vector<double> v, const char* target) {
    std::sort(v.begin(), v.end());
    std::printf("%-44s median %8.2f ms   worst %8.2f ms   (%zu rounds; target %s)\n", what,
                v[v.size() / 2], v.back(), v.size(), target);
}

}  // namespace

int main(int argc, char** argv) {
    const bool network = argc > 1 && std::string(argv[1]) == "--rfc2217";
    const int first = network ? 2 : 1;
    const int rounds = argc > first ? std::max(1, std::atoi(argv[first])) : 10;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QProcess sim;
    const QStringList front = network ? QStringList{"--rfc2217", "127.0.0.1:0"}
                                      : QStringList{"--pty", "--com", QString::number(kCom)};
    sim.start(AMPSIM_PATH, front + QStringList{"--pace", "--stay"});
    QByteArray announced;
    const QByteArray ready = network ? "rfc2217: " : "com:";
    if (!sim.waitForStarted() || !Run([&] {
            if (sim.waitForReadyRead(10)) announced += sim.readAll();
            return announced.contains(ready) && announced.endsWith('\n');
        })) {
        std::fprintf(stderr, "ampsim did not start\n");
        return 1;
    }
    if (network) {
        // The port entry naming the simulator's server.
        const QString ports = config.path() + "/Kavro/ports";
        QDir().mkpath(ports);
        QFile entry(ports + "/com" + QString::number(kCom));
        const QByteArray at = announced.mid(announced.indexOf(ready) + ready.size()).trimmed();
        if (!entry.open(QIODevice::WriteOnly) || entry.write("rfc2217://" + at + "\n") < 0)
            return std::fprintf(stderr, "cannot write the port entry\n"), 1;
    }
    auto say = [&](const char* line) {
        sim.write(line);
        sim.write("\n");
        sim.waitForBytesWritten();
    };

    MainThreadQueue queue;
    QueueWaker waker(queue);
    SerialProgramLink link;
    auto settings = MakeQSettingsBackend(SerialProfile());
    test::FakeDialogs dialogs;
    auto form =
        std::make_unique<TForm1>(TForm1::Deps{SerialProfile(), queue, link, *settings, dialogs});
    form->Session().EditSettings().comId = kCom;
    form->show();
    BlockMeter meter;
    std::map<std::string, std::vector<double>> block;
    std::vector<double> disconnect, closeTook;

    auto connect = [&] {
        meter.Reset();
        form->actOpen->trigger();
        const bool ok = Run([&] { return form->Session().IsOnline() && form->KeyForm->stON->Lit(); });
        block["connect"].push_back(meter.WorstMs());
        return ok;
    };
    auto stall = [&] {
        say("fault truncated");
        // The next exchange's data read now waits for bytes that never come.
        Run([] { return false; }, 600);
    };

    for (int r = 0; r < rounds; ++r) {
        if (!connect()) return std::fprintf(stderr, "no connection\n"), 1;

        meter.Reset();
        form->Key(FrontKey::On)->trigger();
        Run([&] { return form->Session().Controller().State() == ConnectionState::Online; });
        block["ON"].push_back(meter.WorstMs());
        Run([&] { return form->KeyForm->stON->Lit(); });

        stall();
        meter.Reset();
        const qint64 took = Timed([&] { form->actClose->trigger(); });
        meter.Blocked(took);
        if (form->Session().IsOnline()) return std::fprintf(stderr, "still online\n"), 1;
        disconnect.push_back(took / 1e6);
        Run([] { return false; }, 20);
        block["disconnect"].push_back(meter.WorstMs());
        say("fault none");
    }

    // Closing the window during the same stall, once per program run.
    if (!connect()) return 1;
    stall();
    meter.Reset();
    const qint64 took = Timed([&] { form->close(); });
    closeTook.push_back(took / 1e6);
    meter.Blocked(took);
    block["close"].push_back(meter.WorstMs());

    Report("Disconnect during a stalled reply -> offline", disconnect, "< 100 ms");
    Report("Close during a stalled reply", closeTook, "< 100 ms");
    for (const char* k : {"connect", "disconnect", "ON", "close"})
        Report((std::string("main thread blocked, ") + k).c_str(), block[k], "< 50 ms");
    form.reset();
    sim.closeWriteChannel();
    sim.terminate();
    sim.waitForFinished(2000);
    return 0;
}
