// The display as a screen reader finds it, end to end: Linamp_232 as a process
// against ampsim on a pseudo-terminal, on a private X server and a private
// session bus with its accessibility bus; the text of "Amplifier display" is
// read over AT-SPI and checked against the simulator's own `screen` output,
// and against the clipboard after Ctrl+Shift+C. Skipped, saying why, where a
// program it needs is missing.
#include <gtest/gtest.h>
#include <signal.h>

#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <iostream>
#include <memory>
#include <vector>

#include "SimProcess.h"

namespace {

using linamp::test::SimProcess;

constexpr int kCom = 9;
constexpr int kPatienceMs = 30000;  // generous: the suite runs on busy machines

// Serves events until pred holds or the patience runs out.
bool Eventually(const std::function<bool()>& pred, int ms = kPatienceMs) {
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) return false;
        if (QCoreApplication::instance())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(50);
    }
    return true;
}

// The simulator's `screen`: "|row|" lines, each followed by a line of '^'
// under its inverse cells when it has any.
struct SimScreen {
    std::vector<std::string> rows;
    std::vector<std::string> inverse;  // one per row, '^' or ' '
};

SimScreen ParseScreen(const std::vector<std::string>& lines) {
    SimScreen s;
    for (const std::string& line : lines) {
        if (line.size() == 42 && line.front() == '|' && line.back() == '|') {
            s.rows.push_back(line.substr(1, 40));
            s.inverse.emplace_back(40, ' ');
        } else if (!s.rows.empty() && line.size() > 1 && line.front() == ' ') {
            s.inverse.back() = (line.substr(1) + std::string(40, ' ')).substr(0, 40);
        }
    }
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// What a screen reader must be told for the simulator's screen, written from
// the screen's own rules: rows without trailing spaces, a row with inverse
// cells marked "[selected]", naming the inverse text when other text is not.
std::string Expected(const SimScreen& s) {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < s.rows.size(); ++r) {
        const std::string& row = s.rows[r];
        const std::string& inv = s.inverse[r];
        std::string line = row.substr(0, row.find_last_not_of(' ') + 1);
        if (row.find_last_not_of(' ') == std::string::npos) line.clear();
        if (inv.find('^') != std::string::npos) {
            bool outside = false;
            std::vector<std::string> runs;
            for (std::size_t c = 0; c < 40; ++c) {
                if (inv[c] != '^') {
                    outside |= row[c] != ' ';
                    continue;
                }
                std::size_t end = c;
                while (end < 40 && inv[end] == '^') ++end;
                if (const std::string run = Trim(row.substr(c, end - c)); !run.empty())
                    runs.push_back(run);
                c = end - 1;
            }
            std::string mark = "[selected]";
            if (outside && !runs.empty()) {
                mark = "[selected: ";
                for (std::size_t i = 0; i < runs.size(); ++i) mark += (i ? ", " : "") + runs[i];
                mark += "]";
            }
            line += (line.empty() ? "" : " ") + mark;
        }
        out.push_back(line);
    }
    while (!out.empty() && out.back().empty()) out.pop_back();
    std::string text;
    for (std::size_t i = 0; i < out.size(); ++i) text += (i ? "\n" : "") + out[i];
    return text;
}

// The simulator draws graphic glyphs with ASCII look-alikes; the terminal
// speaks their nearest Unicode characters. Folded to the simulator's.
std::string Fold(const QString& text) {
    static const std::pair<QChar, char> kLookAlikes[] = {
        {u'▐', '#'}, {u'▄', '#'}, {u'▌', '#'}, {u'▖', '='}, {u'╞', '['}, {u'╡', ']'},
        {u'═', '.'}, {u'╧', '.'}, {u'▔', '-'}, {u'▁', '-'}, {u'▏', '|'}, {u'▕', '|'},
        {u'┌', '+'}, {u'┐', '+'}, {u'└', '+'}, {u'┘', '+'}, {u'◁', '<'}, {u'▷', '>'},
    };
    std::string out;
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            out += static_cast<char>(c.unicode());
            continue;
        }
        char folded = '?';
        for (const auto& [from, to] : kLookAlikes)
            if (c == from) folded = to;
        out += folded;
    }
    return out;
}

// A program the test runs; ended with SIGTERM, then SIGKILL.
std::unique_ptr<QProcess> Start(const QString& program, const QStringList& args,
                                const QProcessEnvironment& env) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env);
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->setStandardErrorFile(QProcess::nullDevice());
    p->start(program, args);
    EXPECT_TRUE(p->waitForStarted(10000)) << program.toStdString();
    return p;
}

void End(std::unique_ptr<QProcess>& p) {
    if (!p || p->state() == QProcess::NotRunning) return;
    p->terminate();
    if (!p->waitForFinished(10000)) {
        p->kill();
        p->waitForFinished(5000);
    }
}

// One line the process printed on stdout.
QString LineOf(QProcess& p) {
    Eventually([&] { return p.canReadLine() || p.waitForReadyRead(100); }, 10000);
    return QString::fromUtf8(p.readLine()).trimmed();
}

class DisplayOverTheBus : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* program : {"Xvfb", "dbus-daemon", "xdotool"})
            if (QStandardPaths::findExecutable(program).isEmpty())
                GTEST_SKIP() << program << " is not installed (scripts/setup installs it)";
        if (!QFile::exists("/usr/share/dbus-1/services/org.a11y.Bus.service"))
            GTEST_SKIP() << "the accessibility bus (at-spi2-core) is not installed";
        ASSERT_TRUE(dir_.isValid());
        for (const char* sub : {"config/Kavro", "run", "cache"}) QDir().mkpath(dir_.filePath(sub));
        QFile::setPermissions(dir_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // Its own display, the first free one, told on stdout.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        xvfb_ = Start("Xvfb",
                      {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, env);
        display_ = ":" + LineOf(*xvfb_);
        ASSERT_NE(display_, ":") << "Xvfb told no display";

        // Its own session bus; the accessibility bus it starts on demand
        // keeps its socket and caches in the test's folder.
        env.insert("DISPLAY", display_);
        env.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env.insert("XDG_CACHE_HOME", dir_.filePath("cache"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env.insert("GSETTINGS_BACKEND", "memory");
        env.remove("DBUS_SESSION_BUS_ADDRESS");
        bus_ = Start("dbus-daemon", {"--session", "--nofork", "--print-address=1"}, env);
        busAddress_ = LineOf(*bus_);
        ASSERT_FALSE(busAddress_.isEmpty()) << "dbus-daemon told no address";
        env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress_);
        env_ = env;

        sim_ = std::make_unique<SimProcess>(
            std::vector<std::string>{"--pty", "--com", std::to_string(kCom)},
            dir_.filePath("config").toStdString());
        ASSERT_EQ(sim_->LineStartingWith("com: ").rfind("com: ", 0), 0u);

        QFile conf(dir_.filePath("config/Kavro/Linamp_232.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(
            "[General]\nApplicationTop=0\nApplicationLeft=0\nApplicationKeypadVisible=0\n"
            "ApplicationJKeypadVisible=0\nApplicationPresetItem=3\nCOM_ID=" +
            QByteArray::number(kCom) + "\n");
        conf.close();
        QProcessEnvironment appEnv = env_;
        appEnv.insert("QT_QPA_PLATFORM", "xcb");
        appEnv.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        app_ = Start(LINAMP_232_PATH, {}, appEnv);
    }

    void TearDown() override {
        End(app_);
        sim_.reset();
        // Named connections live until they are let go by name.
        a11y_.reset();
        QDBusConnection::disconnectFromBus("a11y");
        QDBusConnection::disconnectFromBus("session");
        // The accessibility bus and its registry end with the session bus.
        End(bus_);
        End(xvfb_);
    }

    // The simulator's screen, as its console prints it.
    SimScreen SimNow() {
        sim_->Say("screen");
        sim_->Say("pace off");  // answers "ok" after the screen
        std::vector<std::string> lines;
        for (std::string line = sim_->Line(); line != "ok" && !line.empty(); line = sim_->Line())
            lines.push_back(line);
        return ParseScreen(lines);
    }

    // The text of the object named "Amplifier display", read over the
    // accessibility bus; empty until the program has registered it.
    QString BusText() {
        if (!a11y_) {
            QDBusConnection session = QDBusConnection::connectToBus(busAddress_, "session");
            QDBusInterface launcher("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", session);
            const QDBusReply<QString> address = launcher.call("GetAddress");
            if (!address.isValid()) return {};
            a11y_ = std::make_unique<QDBusConnection>(
                QDBusConnection::connectToBus(address.value(), "a11y"));
        }
        if (display_path_.isEmpty() && !Find()) return {};
        QDBusInterface text(displayBus_, display_path_, "org.a11y.atspi.Text", *a11y_);
        const QDBusReply<QString> reply = text.call("GetText", 0, -1);
        return reply.isValid() ? reply.value() : QString();
    }

    // Looks through every registered application's objects.
    bool Find() {
        using Ref = std::pair<QString, QString>;
        std::vector<Ref> queue{{"org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root"}};
        for (std::size_t i = 0; i < queue.size() && i < 2000; ++i) {
            const auto [service, path] = queue[i];
            QDBusInterface properties(service, path, "org.freedesktop.DBus.Properties", *a11y_);
            const QDBusReply<QDBusVariant> name =
                properties.call("Get", "org.a11y.atspi.Accessible", "Name");
            if (name.isValid() && name.value().variant().toString() == "Amplifier display") {
                displayBus_ = service;
                display_path_ = path;
                return true;
            }
            QDBusInterface node(service, path, "org.a11y.atspi.Accessible", *a11y_);
            const QDBusMessage children = node.call("GetChildren");
            if (children.type() != QDBusMessage::ReplyMessage || children.arguments().isEmpty())
                continue;
            const QDBusArgument list = children.arguments().at(0).value<QDBusArgument>();
            list.beginArray();
            while (!list.atEnd()) {
                QString childService;
                QDBusObjectPath childPath;
                list.beginStructure();
                list >> childService >> childPath;
                list.endStructure();
                queue.emplace_back(childService, childPath.path());
            }
            list.endArray();
        }
        return false;
    }

    // Waits until the simulator's screen shows `showing` (a ramp takes its
    // time) and the bus shows that screen; the text then.
    QString MatchesSim(std::string* expectedOut = nullptr, const std::string& showing = {}) {
        QString text;
        std::string expected;
        Eventually([&] {
            expected = Expected(SimNow());
            if (expected.empty() || expected.find(showing) == std::string::npos) return false;
            text = BusText();
            return Fold(text) == expected;
        });
        EXPECT_EQ(Fold(text), expected) << "read: " << text.toStdString();
        if (expectedOut) *expectedOut = expected;
        return text;
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QString display_, busAddress_;
    std::unique_ptr<QProcess> xvfb_, bus_, app_;
    std::unique_ptr<SimProcess> sim_;
    std::unique_ptr<QDBusConnection> a11y_;
    QString displayBus_, display_path_;
};

TEST_F(DisplayOverTheBus, TheTextIsTheSimulatorsScreenFollowsItAndCopiesTheSame) {
    std::string standby;
    const QString first = MatchesSim(&standby);
    ASSERT_FALSE(first.isEmpty());
    std::cout << "over the bus:\n" << first.toStdString() << "\n";

    sim_->Say("operate");
    EXPECT_EQ(sim_->Line(), "ok");
    sim_->Say("tx 600");
    EXPECT_EQ(sim_->Line(), "ok");
    std::string transmitting;
    const QString second = MatchesSim(&transmitting, "600W");
    EXPECT_NE(transmitting, standby);
    EXPECT_NE(transmitting.find("600W"), std::string::npos) << transmitting;
    std::cout << "over the bus after tx 600:\n" << second.toStdString() << "\n";

    // Ctrl+Shift+C in the main window; the clipboard read as another program does.
    qputenv("DISPLAY", display_.toUtf8());
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("XDG_RUNTIME_DIR", dir_.filePath("run").toUtf8());
    static int argc = 1;
    static char name[] = "test_a11y_e2e";
    static char* argv[] = {name, nullptr};
    QGuiApplication reader(argc, argv);
    QProcess xdotool;
    xdotool.setProcessEnvironment(env_);
    xdotool.start("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Linamp_232 - ",
                              "windowfocus", "--sync", "key", "ctrl+shift+c"});
    ASSERT_TRUE(xdotool.waitForFinished(kPatienceMs));
    EXPECT_EQ(xdotool.exitCode(), 0) << xdotool.readAllStandardError().toStdString();
    QString copied;
    EXPECT_TRUE(Eventually([&] {
        copied = QGuiApplication::clipboard()->text();
        return !copied.isEmpty();
    }));
    EXPECT_EQ(copied, BusText());
    EXPECT_EQ(Fold(copied), Expected(SimNow()));
    EXPECT_FALSE(copied.endsWith(u'\n'));
}

}  // namespace
