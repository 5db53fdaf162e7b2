/*
 * Checks that one start per program profile holds the lock, that later starts are refused but can
 * ask the holder to come forward, and that the lock is free again once the holder ends or dies.
 * Each test gets its own XDG_RUNTIME_DIR, set before it makes a guard. A holder answers only while
 * this thread runs its event loop, so requests come from a second thread (Notify) or a second
 * process (RunHelper) while SpinUntil serves the loop.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <future>
#include <memory>

#include "ui/qt/instance/SingleInstanceGuard.h"

namespace linamp {
namespace {

// Serves the event loop until done() or a generous deadline.
template <typename Done>
bool SpinUntil(Done done, int timeoutMs = 10000) {
    const QDeadlineTimer deadline(timeoutMs);
    // done() is asked before the deadline, so a condition met during the last pass still counts as
    // success.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Returns at once when nothing is pending, so done() is polled; the 20 ms cap lets the
        // deadline be checked even under a steady flow of events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class SingleInstanceGuardTest : public ::testing::Test {
protected:
    // QCoreApplication keeps referring to argc and argv, hence the statics. The application is
    // never deleted and serves the whole test process.
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "test_instance";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }

    void SetUp() override {
        ASSERT_TRUE(runtime_.isValid());
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toUtf8());
    }

    // A guard with a counter of the bring-forward requests it received.
    struct Instance {
        std::unique_ptr<SingleInstanceGuard> guard;
        int requests = 0;
    };
    // Does not take the lock; the test calls TryAcquire itself. The Instance lives on the heap so
    // that the address captured by the counting lambda stays valid when the pointer is moved.
    static std::unique_ptr<Instance> Start(const ProgramProfile& profile) {
        auto instance = std::make_unique<Instance>();
        instance->guard = std::make_unique<SingleInstanceGuard>(profile);
        QObject::connect(instance->guard.get(), &SingleInstanceGuard::bringForwardRequested,
                         [i = instance.get()] { ++i->requests; });
        return instance;
    }

    // Notifies from another thread while this one serves the running instance.
    static bool Notify(SingleInstanceGuard& later) {
        // The async policy forces a real thread. A deferred call would never report ready, and
        // SpinUntil would run to its deadline.
        auto result = std::async(std::launch::async, [&] { return later.NotifyRunningInstance(); });
        SpinUntil(
            [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
        return result.get();
    }

    struct Run {
        int exitCode;
        QByteArray output;
    };
    Run RunHelper(const char* program, const char* mode) {
        QProcess process;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime_.path());
        process.setProcessEnvironment(env);
        process.start(LINAMP_INSTANCE_HELPER, {program, mode});
        EXPECT_TRUE(process.waitForStarted());
        // Blocking in waitForFinished instead would leave a holder in this process unable to
        // answer the helper.
        EXPECT_TRUE(SpinUntil([&] { return process.state() == QProcess::NotRunning; }));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        // trimmed() drops the newline that puts adds, so tests can compare bare words.
        return {process.exitCode(), process.readAllStandardOutput().trimmed()};
    }

    QTemporaryDir runtime_;
};

TEST_F(SingleInstanceGuardTest, SecondStartFailsAndBringsTheFirstForward) {
    for (const auto* profile : {&UsbProfile(), &SerialProfile()}) {
        SCOPED_TRACE(profile->programName);
        auto first = Start(*profile);
        ASSERT_TRUE(first->guard->TryAcquire());
        SingleInstanceGuard second(*profile);
        // Both guards live in one process, so the lock must also refuse a second holder there; an
        // fcntl record lock, owned by the process, would not.
        EXPECT_FALSE(second.TryAcquire());
        EXPECT_TRUE(Notify(second));
        EXPECT_EQ(first->requests, 1);
    }
}

// Qt turned a runtime folder name that is not UTF-8 into another name: the
// lock file could not be made and every start ran as the first.
TEST_F(SingleInstanceGuardTest, ARuntimeFolderNamedInLatin1StillGuards) {
    // A lone 0xE9 at the end is not valid UTF-8. The path is joined as bytes because a QString
    // could not carry it unchanged.
    const std::string runtime = QFile::encodeName(runtime_.path()).toStdString() + "/caf\xe9";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime));
    auto first = Start(SerialProfile());
    ASSERT_TRUE(first->guard->TryAcquire());
    EXPECT_EQ(first->guard->LockPath(), runtime + "/OneInstanceLinampAllowed.lock");
    EXPECT_EQ(::access(first->guard->LockPath().c_str(), F_OK), 0);
    SingleInstanceGuard second(SerialProfile());
    EXPECT_FALSE(second.TryAcquire());
    EXPECT_TRUE(Notify(second));
    EXPECT_EQ(first->requests, 1);
}

TEST_F(SingleInstanceGuardTest, TheTwoProgramsRunSideBySideAndIgnoreEachOther) {
    auto usb = Start(UsbProfile());
    auto serial = Start(SerialProfile());
    ASSERT_TRUE(usb->guard->TryAcquire());
    ASSERT_TRUE(serial->guard->TryAcquire());

    SingleInstanceGuard laterSerial(SerialProfile());
    ASSERT_FALSE(laterSerial.TryAcquire());
    EXPECT_TRUE(Notify(laterSerial));
    EXPECT_EQ(serial->requests, 1);
    EXPECT_EQ(usb->requests, 0);

    SingleInstanceGuard laterUsb(UsbProfile());
    ASSERT_FALSE(laterUsb.TryAcquire());
    EXPECT_TRUE(Notify(laterUsb));
    EXPECT_EQ(usb->requests, 1);
    EXPECT_EQ(serial->requests, 1);
}

TEST_F(SingleInstanceGuardTest, NoRunningInstanceMeansNoDelivery) {
    SingleInstanceGuard later(UsbProfile());
    // Called directly, without Notify, as there is no holder here whose events need serving.
    EXPECT_FALSE(later.NotifyRunningInstance(500));
}

TEST_F(SingleInstanceGuardTest, LockIsFreeOnceTheHolderIsGone) {
    auto first = Start(UsbProfile());
    ASSERT_TRUE(first->guard->TryAcquire());
    {
        // A refused start must not disturb the running instance when it ends.
        SingleInstanceGuard refused(UsbProfile());
        ASSERT_FALSE(refused.TryAcquire());
    }
    SingleInstanceGuard later(UsbProfile());
    ASSERT_FALSE(later.TryAcquire());
    EXPECT_TRUE(Notify(later));
    EXPECT_EQ(first->requests, 1);

    // Destroys the guard and with it the hold on the lock. The refused guard `later` is still
    // alive and must not keep `next` out.
    first.reset();
    auto next = Start(UsbProfile());
    EXPECT_TRUE(next->guard->TryAcquire());
    SingleInstanceGuard afterNext(UsbProfile());
    ASSERT_FALSE(afterNext.TryAcquire());
    EXPECT_TRUE(Notify(afterNext));
    EXPECT_EQ(next->requests, 1);
}

TEST_F(SingleInstanceGuardTest, SecondProcessNotifiesAndExitsZero) {
    for (const auto* program : {"usb", "232"}) {
        SCOPED_TRACE(program);
        auto first = Start(std::strcmp(program, "usb") == 0 ? UsbProfile() : SerialProfile());
        ASSERT_TRUE(first->guard->TryAcquire());
        const Run run = RunHelper(program, "notify");
        // The helper exits 0 for "not delivered" too, so the output has to be checked as well; 2
        // would mean it got the lock itself.
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "delivered");
        EXPECT_EQ(first->requests, 1);
    }
}

TEST_F(SingleInstanceGuardTest, InstanceThatDiedLeavesNothingInTheWay) {
    // The helper leaves through _exit(0), which skips destructors but still counts as a normal
    // exit in RunHelper.
    const Run died = RunHelper("232", "die");
    ASSERT_EQ(died.output, "acquired");
    auto next = Start(SerialProfile());
    // The dead instance's socket is still there; only its lock went with it.
    EXPECT_TRUE(QFile::exists(next->guard->ServerName()));
    ASSERT_TRUE(next->guard->TryAcquire());

    const Run later = RunHelper("232", "notify");
    EXPECT_EQ(later.exitCode, 0);
    // Delivery shows that `next` listens under the name the dead instance's socket still occupied.
    EXPECT_EQ(later.output, "delivered");
    EXPECT_EQ(next->requests, 1);
}

}  // namespace
}  // namespace linamp
