// The two programs as processes: one instance of each, side by side.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the real program binaries as child processes to check that a second start of the same
// program exits cleanly while the two different programs run together. The children share one
// temporary runtime and config folder, so they meet each other but no copy from the user's own
// session. Each test starts them through one helper, and teardown ends whatever still runs.
class Programs : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        QDir().mkpath(dir_.filePath("run"));
        // The XDG rules ask for a runtime folder that its owner alone can use, mode 0700.
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override {
        for (auto& p : started_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    QProcess& Start(const char* program) {
        // Held by pointer, so references handed out earlier stay valid when the vector grows.
        started_.push_back(std::make_unique<QProcess>());
        QProcess& p = *started_.back();
        p.setProcessEnvironment(env_);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
    // Asks for the state itself, since a false waitForFinished does not prove that a process still
    // runs.
    EXPECT_EQ(first.state(), QProcess::Running);

    QProcess& secondUsb = Start(LINAMP_USB_PATH);
    ASSERT_TRUE(secondUsb.waitForFinished(10000));
    EXPECT_EQ(secondUsb.exitCode(), 0);
    EXPECT_EQ(usb.state(), QProcess::Running);
}

}  // namespace
