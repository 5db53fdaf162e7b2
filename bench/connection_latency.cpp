// How long the window waits on the wire: Linamp_232's main window on the real
// serial link against ampsim paced at 115200 baud over a pty, or with
// --rfc2217 over the network to `ampsim --rfc2217` on loopback.
//  - Disconnect while a reply has stopped part-way (fault truncated): the time
//    from the click to the offline state;
//  - the longest span the main thread is blocked (a 1 ms timer's largest gap)
//    during connect, disconnect, ON and closing the window;
//  - the same while the simulator has stopped reading (SIGSTOP) and the keys
//    pressed have filled the pty, so the command writer's write waits for
//    room that never comes: keys pressed then, Disconnect, and closing.
// Prints median and worst over the rounds.
//   build/plain/bench/connection_latency [--rfc2217] [rounds]      (default 10)
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <map>
#include <vector>

#include "FakeDialogs.h"
#include "ui/qt/QueueWaker.h"
#include "ui/qt/TForm1.h"
#include "ui/qt/programs/SerialProgramLink.h"
#include "ui/qt/keypad/TKeyForm.h"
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

// The terminal's own descriptor of the pty's slave: whether a write would
// find room is what tells a stalled line.
int OpenedFd(const QByteArray& path) {
    DIR* dir = ::opendir("/proc/self/fd");
    if (!dir) return -1;
    int found = -1;
    while (const dirent* e = ::readdir(dir)) {
        char target[256];
        const std::string entry = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = ::readlink(entry.c_str(), target, sizeof target - 1);
        if (n > 0 && QByteArray(target, static_cast<int>(n)) == path) found = std::atoi(e->d_name);
    }
    ::closedir(dir);
    return found;
}

// What a pty takes before a write must wait, found on a private pair.
std::size_t PtyCapacity() {
    constexpr std::size_t kPlenty = 1 << 17;
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) return kPlenty;
    const int slave = ::grantpt(master) == 0 && ::unlockpt(master) == 0
                          ? ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_NONBLOCK)
                          : -1;
    if (slave < 0) {
        ::close(master);
        return kPlenty;
    }
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    std::size_t taken = 0;
    const char chunk[256] = {};
    for (ssize_t n; (n = ::write(slave, chunk, sizeof chunk)) > 0;)
        taken += static_cast<std::size_t>(n);
    ::close(slave);
    ::close(master);
    return taken;
}

bool Writable(int fd) {
    pollfd p{fd, POLLOUT, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLOUT);
}

void PressKey(QWidget* window) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(window, &press);
    QApplication::sendEvent(window, &release);
}

void Report(const char* what, std::vector<double> v, const char* target) {
    if (v.empty()) return;  // a case this run has not (the stalled write over the network)
    std::sort(v.begin(), v.end());
    std::printf("%-50s median %8.2f ms   worst %8.2f ms   (%zu rounds; target %s)\n", what,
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
    // A run that gives up early leaves no simulator stopped or running.
    struct SimEnd {
        QProcess& sim;
        ~SimEnd() {
            ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
            sim.closeWriteChannel();
            sim.terminate();
            sim.waitForFinished(2000);
        }
    } simEnd{sim};
    // The stalled write needs the pty: a network port has no such line to fill.
    const int ptsAt = announced.indexOf("pty: ") + 5;
    const QByteArray slavePath =
        network ? QByteArray() : announced.mid(ptsAt, announced.indexOf('\n', ptsAt) - ptsAt);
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
    std::unique_ptr<TForm1> form;
    auto newForm = [&] {
        form = std::make_unique<TForm1>(
            TForm1::Deps{SerialProfile(), queue, link, *settings, dialogs});
        form->Session().EditSettings().comId = kCom;
        form->show();
    };
    newForm();
    BlockMeter meter;
    std::map<std::string, std::vector<double>> block;
    std::vector<double> disconnect, closeTook;

    auto connect = [&] {
        meter.Reset();
        form->actOpen->trigger();
        const bool ok =
            Run([&] { return form->Session().IsOnline() && form->KeyForm->stON->Lit(); });
        block["connect"].push_back(meter.WorstMs());
        return ok;
    };
    auto stall = [&] {
        say("fault truncated");
        // The next exchange's data read now waits for bytes that never come.
        Run([] { return false; }, 600);
    };
    // Stops the simulator and presses more keys than the pty takes: the
    // command writer is then inside a write that waits for room.
    auto stallWrites = [&] {
        ::kill(static_cast<pid_t>(sim.processId()), SIGSTOP);
        const int fd = OpenedFd(slavePath);
        if (fd < 0)
            return std::fprintf(stderr, "no descriptor of %s\n", slavePath.constData()), false;
        // Twice what the pty holds: the writer is left waiting with frames to go.
        const int presses = static_cast<int>(2 * PtyCapacity() / kCommandFrameSize) + 1;
        for (int i = 0; i < presses; ++i) {
            PressKey(form.get());
            if (i % 50 == 0) QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        }
        Run([] { return false; }, 300);
        // The operator goes on pressing, a key every 10 ms for a second.
        meter.Reset();
        for (int i = 0; i < 100; ++i) {
            PressKey(form.get());
            Run([] { return false; }, 10);
        }
        block["keys, write stalled"].push_back(meter.WorstMs());
        if (Writable(fd)) return std::fprintf(stderr, "the line has room: no write waits\n"), false;
        return true;
    };
    auto resume = [&] {
        ::kill(static_cast<pid_t>(sim.processId()), SIGCONT);
        // The simulator works through the keys that filled the line.
        Run([] { return false; }, 500);
    };
    auto disconnectTimed = [&](std::vector<double>& took, const char* blockName) {
        meter.Reset();
        const qint64 ns = Timed([&] { form->actClose->trigger(); });
        meter.Blocked(ns);
        if (form->Session().IsOnline()) return false;
        took.push_back(ns / 1e6);
        Run([] { return false; }, 20);
        block[blockName].push_back(meter.WorstMs());
        return true;
    };
    auto closeTimed = [&](std::vector<double>& took, const char* blockName) {
        meter.Reset();
        const qint64 ns = Timed([&] { form->close(); });
        took.push_back(ns / 1e6);
        meter.Blocked(ns);
        block[blockName].push_back(meter.WorstMs());
    };

    std::vector<double> disconnectWrite, closeWrite;
    for (int r = 0; r < rounds; ++r) {
        if (!connect()) return std::fprintf(stderr, "no connection\n"), 1;

        meter.Reset();
        form->Key(FrontKey::On)->trigger();
        Run([&] { return form->Session().Controller().State() == ConnectionState::Online; });
        block["ON"].push_back(meter.WorstMs());
        Run([&] { return form->KeyForm->stON->Lit(); });

        stall();
        if (!disconnectTimed(disconnect, "disconnect"))
            return std::fprintf(stderr, "still online\n"), 1;
        say("fault none");

        if (network) continue;
        if (!connect()) return std::fprintf(stderr, "no connection\n"), 1;
        if (!stallWrites()) return 1;
        const bool offline = disconnectTimed(disconnectWrite, "disconnect, write stalled");
        resume();
        if (!offline) return std::fprintf(stderr, "still online\n"), 1;
    }

    // Closing the window during the same stalls, once per program run.
    if (!connect()) return 1;
    stall();
    closeTimed(closeTook, "close");
    say("fault none");

    if (!network) {
        newForm();
        if (!connect()) return std::fprintf(stderr, "no connection\n"), 1;
        if (!stallWrites()) return 1;
        closeTimed(closeWrite, "close, write stalled");
        resume();
    }

    Report("Disconnect during a stalled reply -> offline", disconnect, "< 100 ms");
    Report("Close during a stalled reply", closeTook, "< 100 ms");
    Report("Disconnect during a stalled write -> offline", disconnectWrite, "< 100 ms");
    Report("Close during a stalled write", closeWrite, "< 100 ms");
    for (const char* k : {"connect", "disconnect", "ON", "close", "keys, write stalled",
                          "disconnect, write stalled", "close, write stalled"})
        Report((std::string("main thread blocked, ") + k).c_str(), block[k], "< 50 ms");
    return 0;
}
