/*
 * Drives a real serial link against the other end of a pseudo-terminal and checks terminal
 * settings, byte transfer, timeouts, lock files, hang-up, cancelling and concurrent writes. The
 * fixture maps a port number to the pty, gives the link a lock folder of its own and opens it, so
 * its tests start on an open line. Where a call blocks, the far end's sending or the call itself
 * runs on a second thread. Time limits are generous upwards, so a slow machine does not fail a
 * correct link.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <numeric>
#include <thread>

#include "LinkProbe.h"
#include "PtyPeer.h"
#include "TempConfigHome.h"
#include "link/serial/ComPorts.h"
#include "link/serial/SerialLink.h"

namespace linamp {
namespace {

using namespace std::chrono_literals;
using Bytes = test::PtyPeer::Bytes;
using Clock = std::chrono::steady_clock;

// Lets a test time one driver call on its own.
class ProbedSerialLink : public SerialLink {
public:
    using SerialLink::DriverRead;
};

// Uses the steady clock, so a change of the system time cannot distort a measurement; fractions of
// a millisecond are cut off.
long long MsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The peer is declared before the link, so the link is destroyed first and never outlives its far
// end.
class SerialLinkPtyTest : public ::testing::Test {
protected:
    static constexpr int kPort = 41;  // a USB-serial number, mapped to the pty below

    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char dir[] = "/tmp/linamp_lock_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        lockDir_ = dir;
        // The mapping, port number and lock folder must all be set before Open, which depends on
        // them.
        home_.Link(kPort, peer_.SlavePath());
        link_.SetComPort(kPort);
        link_.SetLockDirectory(lockDir_);
        ASSERT_EQ(link_.Open(), status::Ok);
        ASSERT_TRUE(link_.IsOpen());
    }

    void TearDown() override {
        // Close comes first because it removes the lock file from the folder deleted next.
        link_.Close();
        std::filesystem::remove_all(lockDir_);
    }

    std::string LockFile() const {
        return lockDir_ + "/" + UucpLock::FileNameFor(peer_.SlavePath());
    }
    // Writes the process number right-aligned in ten columns with a newline: 1234 becomes six
    // spaces, the four digits and the line end.
    void WriteLock(pid_t pid) const {
        std::FILE* f = std::fopen(LockFile().c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%10d\n", static_cast<int>(pid));
        std::fclose(f);
    }
    // A missing file reads as an empty string, so a non-empty result also proves that the lock
    // exists.
    std::string ReadLock() const {
        std::ifstream in(LockFile());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::string lockDir_;
    test::TempConfigHome home_;
    test::PtyPeer peer_;
    ProbedSerialLink link_;
};

TEST_F(SerialLinkPtyTest, OpenSetsRaw115200EightNoneOneWithoutFlowControl) {
    const termios tio = peer_.SlaveSettings();
    EXPECT_EQ(cfgetispeed(&tio), B115200);
    EXPECT_EQ(cfgetospeed(&tio), B115200);
    EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(tio.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    // Any of these flags would alter or swallow data: ICRNL turns 0x0D into 0x0A, and IXON takes
    // 0x11 and 0x13 as flow control.
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | IXANY | ICRNL | INLCR | IGNCR | ISTRIP | PARMRK), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
}

TEST_F(SerialLinkPtyTest, EveryByteValuePassesBothWaysUnchanged) {
    Bytes all(256);
    std::iota(all.begin(), all.end(), 0);  // includes XON/XOFF, CR, LF, 0x00 and 0xFF

    std::uint32_t written = 0;
    ASSERT_EQ(link_.Write(all.data(), 256, written), status::Ok);
    EXPECT_EQ(written, 256u);
    // Asks for one byte more than was sent, so a stray extra byte would be collected and break the
    // comparison.
    EXPECT_EQ(peer_.Receive(257, 500ms), all) << "no byte added, dropped or changed on the way out";

    peer_.Send(all);
    Bytes in(256);
    std::uint32_t total = 0;
    ASSERT_EQ(link_.Read(in.data(), 256, total), status::Ok);
    EXPECT_EQ(total, 256u);
    EXPECT_EQ(in, all);
}

TEST_F(SerialLinkPtyTest, SilentDriverCallEndsAfterItsTotalTimeout) {
    std::uint8_t in[3];
    // Starts at 99 so that the zero below proves the call sets the count even when nothing comes.
    std::uint32_t got = 99;
    const auto start = Clock::now();
    ASSERT_EQ(link_.DriverRead(in, 3, got), status::Ok);
    const auto ms = MsSince(start);
    EXPECT_EQ(got, 0u);
    // Three bytes give 1000 + 300 = 1300 ms; the bound leaves 50 ms of slack.
    EXPECT_GE(ms, 1250) << "1000 + 100 * 3 ms";
    // Loose above: a loaded machine (sanitizers, two busy cores) wakes late.
    EXPECT_LT(ms, 6000);
}

TEST_F(SerialLinkPtyTest, GapAfterTheLastByteEndsTheDriverCall) {
    // One byte, then a pause far over 200 ms: the call ends with that byte,
    // long before its 11 s total and before the second byte comes.
    {
        auto sender = std::async(std::launch::async, [&] {
            peer_.Send({0x01});
            std::this_thread::sleep_for(2s);
            peer_.Send({0x02});
        });
        std::uint8_t in[100];
        std::uint32_t got = 0;
        const auto start = Clock::now();
        ASSERT_EQ(link_.DriverRead(in, 100, got), status::Ok);
        const auto ms = MsSince(start);
        // Had the 11 s total ended the call, the byte sent after 2 s would be counted too and this
        // would be 2.
        EXPECT_EQ(got, 1u) << "the gap, not the total, must end the call";
        EXPECT_GE(ms, 150);
        // Waits until the second byte has been sent, then purges it; left in the line, it would be
        // the first byte of the next block's read.
        sender.get();
        link_.Purge(PurgeRx);
    }
    // Bytes 80 ms apart keep one call going past 200 ms from the first byte.
    {
        auto sender = std::async(std::launch::async, [&] {
            // The fifth byte leaves at least 320 ms after the first, so the read gets all five
            // only if the 200 ms gap is measured anew from each byte.
            for (std::uint8_t b = 1; b <= 5; ++b) {
                peer_.Send({b});
                std::this_thread::sleep_for(80ms);
            }
        });
        std::uint8_t in[5];
        std::uint32_t got = 0;
        ASSERT_EQ(link_.DriverRead(in, 5, got), status::Ok);
        EXPECT_EQ(got, 5u);
        sender.get();
    }
}

// Programs that never open a port exclusively still announce it by lock file.
TEST_F(SerialLinkPtyTest, LockFileAnnouncesThePortAndKeepsItFromOthers) {
    char mine[16];
    std::snprintf(mine, sizeof mine, "%10d\n", static_cast<int>(::getpid()));
    EXPECT_EQ(ReadLock(), mine) << LockFile();
    link_.Close();
    EXPECT_FALSE(std::filesystem::exists(LockFile())) << "Close takes it away";

    WriteLock(::getppid());  // a live process that is not us
    EXPECT_EQ(link_.Open(), status::InvalidHandle);
    EXPECT_FALSE(link_.IsOpen());
    link_.Close();
    EXPECT_FALSE(ReadLock().empty()) << "another's lock is never removed";

    // The child ends at once and waitpid reaps it, since an unreaped child would still count as an
    // existing process. _exit skips the exit handlers and buffered output copied from the parent.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    WriteLock(gone);  // stale: its holder has ended
    ASSERT_EQ(link_.Open(), status::Ok);
    EXPECT_EQ(ReadLock(), mine) << "the stale lock was replaced";
}

TEST(UucpLockName, FollowsLinksAndFlattensTheDevicePath) {
    EXPECT_EQ(UucpLock::FileNameFor("/dev/ttyS0"), "LCK..ttyS0");
    EXPECT_EQ(UucpLock::FileNameFor("/dev/pts/7"), "LCK..pts_7");
    test::PtyPeer peer;
    test::TempConfigHome home;
    home.Link(3, peer.SlavePath());
    const auto link = ComDevicePath(3);
    ASSERT_TRUE(link);
    // The mapped name and the real device must give the same lock name, or two programs using
    // different names for one port would miss each other's lock.
    EXPECT_EQ(UucpLock::FileNameFor(*link), UucpLock::FileNameFor(peer.SlavePath()));
}

TEST_F(SerialLinkPtyTest, HangUpMakesReadAndWriteFailWithIoErrorPromptly) {
    EXPECT_FALSE(link_.LossReason().Known());
    peer_.HangUp();
    std::uint8_t buf[6] = {0x55, 0x55, 0x55, 0x01, 0x80, 0x80};
    std::uint8_t in[100];  // silence would keep it 11 s
    std::uint32_t count = 0;
    const auto start = Clock::now();
    EXPECT_EQ(link_.Read(in, 100, count), status::IoError);
    EXPECT_LT(MsSince(start), 5000) << "a vanished peer is not silence";
    // The device and why: the operator's box says it.
    const OpenFailure why = link_.LossReason();
    // The reason names the pty's own path, not the mapped com name.
    EXPECT_TRUE(why.reason.starts_with(peer_.SlavePath() + ": the line hung up")) << why.reason;
    EXPECT_NE(why.mend.find("connect again"), std::string::npos) << why.mend;
    EXPECT_EQ(link_.Write(buf, 6, count), status::IoError);

    link_.Close();  // after a link loss
    EXPECT_FALSE(link_.IsOpen());
    // The same port number now leads to a new pty, so the second Open shows that the lost line
    // leaves nothing behind.
    test::PtyPeer back;
    std::filesystem::remove(home_.Ports() / ("com" + std::to_string(kPort)));
    home_.Link(kPort, back.SlavePath());
    ASSERT_EQ(link_.Open(), status::Ok);
    EXPECT_FALSE(link_.LossReason().Known()) << "a new connection starts without a loss";
}

TEST_F(SerialLinkPtyTest, NestedCancelKeepsWakingCallsUntilTheLastResume) {
    // Cancels are counted: two cancels and one resume leave one in force.
    link_.CancelIo();
    link_.CancelIo();
    link_.ResumeIo();
    // Still cut: a read of silence returns at once rather than after 1.1 s.
    std::uint8_t byte = 0;
    std::uint32_t n = 0;
    EXPECT_EQ(link_.Read(&byte, 1, n), status::Cancelled);
    std::uint32_t got = 0;
    // A second call in a row: if the read above had used up the wake-up, this one would wait out
    // its 1100 ms and return Ok.
    EXPECT_EQ(link_.DriverRead(&byte, 1, got), status::Cancelled) << "the wake-up was forgotten";
    link_.ResumeIo();
    peer_.Send({0x42});
    EXPECT_EQ(link_.Read(&byte, 1, n), status::Ok);
    EXPECT_EQ(byte, 0x42);
}

TEST_F(SerialLinkPtyTest, CancelCutsAWriteTheFarEndStoppedTaking) {
    // The peer reads nothing: the pty's buffer fills and the write waits,
    // for 1000 + 100 ms per byte, unless it is cut.
    const Bytes big(1 << 20, 0x55);
    auto writer = std::async(std::launch::async, [&] {
        std::uint32_t written = 0;
        const LinkStatus st =
            link_.Write(big.data(), static_cast<std::uint32_t>(big.size()), written);
        return std::make_pair(st, written);
    });
    // Cancelling before the write is stuck would test only a call refused at its start. Uncut, a
    // write of 1048576 bytes could wait about 29 hours.
    ASSERT_TRUE(test::WriteWaits(link_)) << "the pty's buffer never filled";
    link_.CancelIo();
    ASSERT_EQ(writer.wait_for(30s), std::future_status::ready);
    const auto [st, written] = writer.get();
    EXPECT_EQ(st, status::Cancelled);
    EXPECT_LT(written, big.size());
    link_.ResumeIo();
}

TEST_F(SerialLinkPtyTest, FramesFromTwoThreadsArriveWhole) {
    // Frames larger than the pty's buffer are taken in pieces by the driver;
    // a Write that let go between pieces would interleave them.
    constexpr std::size_t kFrame = 3000;
    constexpr int kPerThread = 20;
    // Each frame is filled with its own tag: 0x01 to 0x14 from one thread, 0x81 to 0x94 from the
    // other, so no two frames look alike.
    auto writer = [&](std::uint8_t firstTag) {
        for (int i = 0; i < kPerThread; ++i) {
            const Bytes frame(kFrame, static_cast<std::uint8_t>(firstTag + i));
            std::uint32_t written = 0;
            if (link_.Write(frame.data(), kFrame, written) != status::Ok || written != kFrame)
                return false;
        }
        return true;
    };
    auto a = std::async(std::launch::async, writer, std::uint8_t{0x01});
    auto b = std::async(std::launch::async, writer, std::uint8_t{0x81});
    // Reads while the writers run, before their results are collected; with nobody reading, the
    // buffer would fill and both would stall. The whole stream is 2 * 20 * 3000 = 120000 bytes.
    const Bytes stream = peer_.Receive(2 * kPerThread * kFrame, 20s);
    EXPECT_TRUE(a.get());
    EXPECT_TRUE(b.get());
    ASSERT_EQ(stream.size(), 2 * kPerThread * kFrame);

    std::vector<int> seen(256, 0);
    // Cuts the stream every 3000 bytes and expects one tag throughout each piece; a byte from the
    // other thread's frame breaks the run.
    for (std::size_t f = 0; f < stream.size(); f += kFrame) {
        const std::uint8_t tag = stream[f];
        for (std::size_t i = f; i < f + kFrame; ++i) {
            ASSERT_EQ(stream[i], tag) << "frame " << f / kFrame << " broken at byte " << i - f;
        }
        ++seen[tag];
    }
    // Whole pieces could still hide a lost or repeated frame, so each tag must appear exactly
    // once.
    for (int i = 0; i < kPerThread; ++i) {
        EXPECT_EQ(seen[0x01 + i], 1);
        EXPECT_EQ(seen[0x81 + i], 1);
    }
}

}  // namespace
}  // namespace linamp
