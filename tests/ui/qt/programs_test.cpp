// The two programs as processes: one instance of each, side by side.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace {

class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(dir_.filePath("run"));
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : started_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QProcess& Start(const char* program, bool readErrors = false) {
        started_.push_back(std::make_unique<QProcess>());
        QProcess& p = *started_.back();
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(readErrors ? QProcess::SeparateChannels
                                           : QProcess::ForwardedErrorChannel);
        // Whatever the runner ignores or blocks, the programs start with the defaults.
        p.setChildProcessModifier([] {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            for (const int sig : {SIGTERM, SIGINT, SIGHUP}) ::signal(sig, SIG_DFL);
        });
        p.start(program, {});
        EXPECT_TRUE(p.waitForStarted(5000)) << program;
        return p;
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
    std::vector<std::unique_ptr<QProcess>> started_;
};

TEST_F(Programs, ASecondStartEndsAtOnceAndTheOtherProgramRunsBeside) {
    QProcess& first = Start(LINAMP_232_PATH);
    EXPECT_FALSE(first.waitForFinished(1500)) << "the first instance must keep running";

    QProcess& second = Start(LINAMP_232_PATH);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);

    QProcess& usb = Start(LINAMP_USB_PATH);
    EXPECT_FALSE(usb.waitForFinished(1500)) << "Linamp_USB runs beside Linamp_232";
    EXPECT_EQ(first.state(), QProcess::Running);

    QProcess& secondUsb = Start(LINAMP_USB_PATH);
    ASSERT_TRUE(secondUsb.waitForFinished(10000));
    EXPECT_EQ(secondUsb.exitCode(), 0);
    EXPECT_EQ(usb.state(), QProcess::Running);
}

struct SignalCase {
    const char* name;
    int signal;
    int comId;  // 0: no port, so the start-up error box is open when the signal comes
};
void PrintTo(const SignalCase& c, std::ostream* out) {
    *out << c.name;
}

class EndedBySignal : public Programs, public ::testing::WithParamInterface<SignalCase> {
protected:
    QString SettingsPath() const { return dir_.filePath("config/Kavro/Linamp_232.conf"); }

    // A complete stored set, so it is loaded rather than replaced by the built-ins.
    void WriteSettings(int comId) {
        QSettings s(SettingsPath(), QSettings::IniFormat);
        s.setValue("ApplicationTop", 40);
        s.setValue("ApplicationLeft", 30);
        s.setValue("ApplicationHeight", 400);
        s.setValue("ApplicationWidth", 600);
        s.setValue("ApplicationKeypadTop", 100);
        s.setValue("ApplicationKeypadLeft", 700);
        s.setValue("ApplicationKeypadVisible", 1);
        s.setValue("ApplicationJKeypadVisible", 0);
        for (int i = 1; i <= 5; ++i) {
            s.setValue(QString("ApplicationPreset%1Height").arg(i), 300 + 20 * i);
            s.setValue(QString("ApplicationPreset%1Width").arg(i), 500 + 20 * i);
        }
        // Out of range: only a save can put a valid item back.
        s.setValue("ApplicationPresetItem", 99);
        s.setValue("COM_ID", comId);
        s.sync();
        ASSERT_EQ(s.status(), QSettings::NoError);
    }

    // The program takes its single-instance lock only after its handlers are in.
    bool WaitForLock() {
        const QDir run(dir_.filePath("run"));
        for (QDeadlineTimer deadline(10000); !deadline.hasExpired(); QThread::msleep(20))
            if (!run.isEmpty()) return true;
        return false;
    }
};

TEST_P(EndedBySignal, ClosesTheWindowSavesTheSettingsAndExitsWithZero) {
    const SignalCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(WriteSettings(c.comId));
    // com1 leads nowhere: the connect keeps retrying, with no box.
    QDir().mkpath(dir_.filePath("config/Kavro/ports"));
    ASSERT_TRUE(
        QFile::link(dir_.filePath("no-such-device"), dir_.filePath("config/Kavro/ports/com1")));

    QProcess& program = Start(LINAMP_232_PATH);
    ASSERT_TRUE(WaitForLock());
    ASSERT_FALSE(program.waitForFinished(1000)) << "it must keep running until the signal";

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), c.signal), 0);
    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

    QSettings saved(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(saved.value("ApplicationPresetItem").toInt(), 3) << "Linamp_232 falls back to 3";
    EXPECT_EQ(saved.value("COM_ID").toInt(), c.comId);
}

INSTANTIATE_TEST_SUITE_P(Signals, EndedBySignal,
                         ::testing::Values(SignalCase{"TermWhileConnecting", SIGTERM, 1},
                                           SignalCase{"IntWhileConnecting", SIGINT, 1},
                                           SignalCase{"HupWhileConnecting", SIGHUP, 1},
                                           SignalCase{"TermOverTheErrorBox", SIGTERM, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The save's error box held the exit until someone clicked OK, and on a
// signal nobody may be there to.
TEST_F(Programs, ASignalWithAFailingSaveSaysWhyOnStandardErrorAndEnds) {
    // The config home is a file: nothing can be read or written under it, and
    // with no port the start-up error box is open when the signal comes.
    const QString blocker = dir_.filePath("config");
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QFile::WriteOnly));
    }
    QProcess& program = Start(LINAMP_232_PATH, true);
    const QDir run(dir_.filePath("run"));
    for (QDeadlineTimer deadline(10000); run.isEmpty() && !deadline.hasExpired();)
        QThread::msleep(20);
    ASSERT_FALSE(run.isEmpty()) << "the program takes its lock once its handlers are in";

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    ASSERT_TRUE(program.waitForFinished(10000)) << "no box may hold the exit";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromUtf8(program.readAllStandardError());
    const QString expected = "Linamp_232: The settings can't be written to " + blocker +
                             "/Kavro/Linamp_232.conf. " +
                             QString::fromUtf8(std::strerror(ENOTDIR)) + ".";
    EXPECT_TRUE(errors.contains(expected)) << errors.toStdString();
}

}  // namespace
