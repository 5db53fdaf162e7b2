/*
 * Drives UsbLink through its FtdiApi interface, mostly against FakeFtdiApi, which records the
 * calls it receives with their handle, arguments, bytes and thread, and answers with the status a
 * test has set for an operation's name. The tests therefore check two things: what the link
 * returns, and exactly which driver calls it made and in what order. An unwanted call shows up as
 * an extra entry in the record. A successful open puts one entry at the front, so the operations
 * under test begin at index 1. The last fixture parks a driver read on a second thread to show
 * what may happen while it waits.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "FakeFtdiApi.h"
#include "FakeFtdiUsb.h"
#include "link/CheckStatus.h"
#include "link/usb/LibFtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;
using test::FakeFtdiApi;

// The order is part of the contract: the tests compare the whole list, and use its indices both to
// look up the expected arguments and to choose the step that fails. A change here needs the same
// change in those tables.
const Strings kConfigureOps{
    "SetResetPipeRetryCount", "ResetDevice", "SetBaudRate", "SetDataCharacteristics",
    "SetFlowControl",         "SetTimeouts", "SetDtr",      "ClrRts"};

// Runs Configure and answers the message it raised, or "" when it did not.
std::string ConfigureError(UsbLink& link) {
    // An exception of another type is not turned into text; it escapes and gtest reports it as a
    // failure of the test.
    try {
        link.Configure(StatusChecker(UsbProfile()));
    } catch (const FT_Exception& e) {
        return e.what();
    }
    return "";
}

// The fake is declared before the link, so the link is destroyed first and its destructor can
// still close the handle through a live driver.
class UsbLinkTest : public ::testing::Test {
protected:
    // A failed ASSERT leaves just this helper; the calling test carries on after it.
    void OpenLink() {
        ASSERT_EQ(link.Open(), status::Ok);
        ASSERT_TRUE(link.IsOpen());
    }
    // Calls made after the open, i.e. those the operation under test made.
    Strings OpsAfterOpen() const {
        Strings ops = api.Ops();
        // Drops exactly one entry, the open itself, so the record must not be empty: call this
        // after OpenLink.
        ops.erase(ops.begin());
        return ops;
    }

    FakeFtdiApi api;
    UsbLink link{api};
};

// Enabling serial addressing is not enough: with an empty string the link still opens index 0.
// Each case gets its own fake, so that the record holds that case's single call.
TEST_F(UsbLinkTest, OpensBySerialOnlyWhenEnabledWithAString) {
    struct Case {
        bool enabled;
        std::string id;
        const char* op;
    };
    const Case cases[] = {
        {false, "", "OpenByIndex"},
        {true, "", "OpenByIndex"},
        {false, "FT4XQ21A", "OpenByIndex"},
        {true, "FT4XQ21A", "OpenBySerial"},
    };
    for (const auto& c : cases) {
        FakeFtdiApi fake;
        UsbLink usb(fake);
        usb.SetIdAddressing(c.enabled, c.id);
        EXPECT_EQ(usb.Open(), status::Ok);
        const auto calls = fake.Calls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].op, c.op) << c.enabled << " '" << c.id << "'";
        if (calls[0].op == "OpenBySerial")
            EXPECT_EQ(calls[0].text, c.id);
        else
            EXPECT_EQ(calls[0].args, std::vector<std::uint32_t>{0});
    }
}

TEST_F(UsbLinkTest, FailedOpenGivesTheDriverStatusAndStaysClosed) {
    // The same link is tried three times, which also shows that a failed open does not stop the
    // next attempt from reaching the driver.
    for (LinkStatus st : {status::DeviceNotFound, status::DeviceNotOpened, status::IoError}) {
        api.SetStatus("OpenByIndex", st);
        EXPECT_EQ(link.Open(), st);
        EXPECT_FALSE(link.IsOpen());
        std::uint32_t written = 7;
        EXPECT_EQ(link.Write(Bytes(6).data(), 6, written), status::InvalidHandle);
    }
    // Three entries, one for each status in the loop: the writes in between were refused before
    // they reached the driver.
    EXPECT_EQ(api.Ops(), Strings(3, "OpenByIndex"));
}

// The second open is refused by the link itself. The record still holds one open, so the first
// handle is neither replaced nor leaked.
TEST_F(UsbLinkTest, OpenOnAnOpenLinkKeepsTheHandleAndSaysBusy) {
    OpenLink();
    EXPECT_EQ(link.Open(), status::DeviceNotOpened);
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(api.Ops(), Strings{"OpenByIndex"});
    EXPECT_EQ(api.OpenHandles(), 1u);
}

TEST_F(UsbLinkTest, ConfigureRunsEightStepsWithTheirValues) {
    OpenLink();
    EXPECT_EQ(ConfigureError(link), "");
    EXPECT_TRUE(link.IsOpen());
    EXPECT_EQ(OpsAfterOpen(), kConfigureOps);

    const auto calls = api.Calls();
    // Taken from the first configure call and compared with the handle of all eight, to show that
    // they work on the same device.
    const FtdiHandle handle = calls[1].handle;
    EXPECT_NE(handle, nullptr);
    using Args = std::vector<std::uint32_t>;
    // Parallel to kConfigureOps: entry 2 is the baud rate for SetBaudRate, entry 5 the two
    // timeouts for SetTimeouts. Empty entries are calls that take no value besides the handle.
    const Args expected[] = {{10000}, {}, {115200}, {8, 0, 0}, {0, 0, 0}, {1200, 1200}, {}, {}};
    for (std::size_t i = 0; i < kConfigureOps.size(); ++i) {
        EXPECT_EQ(calls[i + 1].args, expected[i]) << calls[i + 1].op;
        EXPECT_EQ(calls[i + 1].handle, handle);
    }
    EXPECT_EQ(api.StaleHandleUses(), 0);
}

// The text of a message follows the status and its number follows the step. Status 4 gives the
// same text at steps 0 and 5, but #[1061] and #[1071]; the number rises by two with each step.
TEST_F(UsbLinkTest, FirstFailingConfigureStepRaisesItsSiteAndClosesTheLink) {
    struct Case {
        std::size_t step;
        LinkStatus status;
        const char* message;
    };
    const Case cases[] = {
        {0, 4, "FATAL ERROR ON USB LINK...  #[1061]"},
        {1, 18, "FT_OTHER_ERROR  #[1063]"},
        {2, 7, "FT_INVALID_BAUD_RATE  #[1065]"},
        {3, 6, "FT_INVALID_PARAMETER  #[1067]"},
        {4, 17, "FT_NOT_SUPPORTED  #[1069]"},
        {5, 4, "FATAL ERROR ON USB LINK...  #[1071]"},
        {6, 1, "CAN'T OPEN USB LINK...  #[1073]"},
        {7, 3, "FT_DEVICE_NOT_OPENED  #[1075]"},
    };
    for (const auto& c : cases) {
        FakeFtdiApi fake;
        UsbLink usb(fake);
        fake.SetStatus(kConfigureOps[c.step], c.status);
        ASSERT_EQ(usb.Open(), status::Ok);
        EXPECT_EQ(ConfigureError(usb), c.message);

        Strings expected{"OpenByIndex"};
        // The end of the range is one past the failing step, so that step is included and nothing
        // after it. Failing at step 2 gives the open, three configure calls and the close, five
        // entries in all.
        expected.insert(expected.end(), kConfigureOps.begin(), kConfigureOps.begin() + c.step + 1);
        expected.push_back("Close");
        EXPECT_EQ(fake.Ops(), expected) << c.message;
        EXPECT_FALSE(usb.IsOpen());
        EXPECT_EQ(fake.OpenHandles(), 0u);

        // The next connect attempt is not refused by a handle of our own.
        fake.SetStatus(kConfigureOps[c.step], status::Ok);
        // If the link had kept its old handle, this open would answer DeviceNotOpened.
        EXPECT_EQ(usb.Open(), status::Ok);
        EXPECT_EQ(ConfigureError(usb), "");
    }
}

TEST_F(UsbLinkTest, ConfigureOnAClosedLinkRaisesInvalidHandleAtTheFirstStep) {
    // The error carries the number of the first step although no driver call was made: the missing
    // handle is reported as that step's failure.
    EXPECT_EQ(ConfigureError(link), "CAN'T OPEN USB LINK...  #[1061]");
    EXPECT_TRUE(api.Calls().empty());
}

// After each chunk the loop asks for what is still missing, and an empty read ends it with Ok and
// a short total. Chunks of 2, 0 and 3 bytes with 5 wanted give requests of 5 and 3 and a total of
// 2; the last chunk is never asked for. A driver error ends the loop with that status.
TEST_F(UsbLinkTest, ReadIsOneDriverReadPerStepOfTheLoop) {
    struct Case {
        std::vector<Bytes> chunks;
        LinkStatus readStatus;
        std::uint32_t want;
        LinkStatus result;
        std::uint32_t total;
        std::vector<std::uint32_t> requests;  // n of each driver read
    };
    const Case cases[] = {
        {{Bytes(4, 1), Bytes(5, 2)}, 0, 9, 0, 9, {9, 5}},
        {{}, 0, 3, 0, 0, {3}},  // silent: one timeout
        {{Bytes(2, 1), Bytes{}, Bytes(3, 2)}, 0, 5, 0, 2, {5, 3}},
        {{Bytes(371, 7)}, 0, 371, 0, 371, {371}},
        {{Bytes(2, 1)}, status::IoError, 4, status::IoError, 0, {4}},
    };
    for (const auto& c : cases) {
        FakeFtdiApi fake;
        UsbLink usb(fake);
        ASSERT_EQ(usb.Open(), status::Ok);
        fake.FeedChunks(c.chunks);
        fake.SetStatus("Read", c.readStatus);
        // Four spare bytes behind the requested range, filled with a value no chunk contains,
        // reveal a read that writes past its count.
        Bytes buf(c.want + 4, 0xEE);
        // A start value that no case expects, so a Read that forgets to set the total is noticed
        // even where the answer is 0.
        std::uint32_t total = 99;
        EXPECT_EQ(usb.Read(buf.data(), c.want, total), c.result);
        EXPECT_EQ(total, c.total);
        std::vector<std::uint32_t> requests;
        for (const auto& call : fake.CallsOf("Read")) requests.push_back(call.args[0]);
        EXPECT_EQ(requests, c.requests);
        EXPECT_EQ(buf[c.want], 0xEE);
    }
}

TEST_F(UsbLinkTest, WriteHandsTheWholeFrameToOneDriverCall) {
    OpenLink();
    Bytes frame(371);
    // The cast wraps at 256, so byte 256 is 0 again and the last one, 370, is 114.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(i);
    std::uint32_t written = 0;
    EXPECT_EQ(link.Write(frame.data(), 371, written), status::Ok);
    EXPECT_EQ(written, 371u);

    api.LimitWrites(2);  // a short count is the driver's to report, not ours to repeat
    EXPECT_EQ(link.Write(frame.data(), 6, written), status::Ok);
    EXPECT_EQ(written, 2u);

    // The count still holds 2 from the short write, so the 0 expected below must have been set by
    // the failing call.
    api.SetStatus("Write", status::IoError);
    EXPECT_EQ(link.Write(frame.data(), 6, written), status::IoError);
    EXPECT_EQ(written, 0u);

    const auto writes = api.CallsOf("Write");
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0].bytes, frame);
    // All six bytes were offered although two were accepted, and the three recorded writes show
    // that the remainder was not sent again.
    EXPECT_EQ(writes[1].bytes, Bytes(frame.begin(), frame.begin() + 6));
}

TEST_F(UsbLinkTest, PurgeTimeoutsAndLinesReachTheDriverWithTheirValues) {
    OpenLink();
    // Two different failures among successes show that each method passes on its own driver
    // status, and that a failure does not hold up the calls after it.
    api.SetStatus("SetTimeouts", status::IoError);
    api.SetStatus("SetRts", status::OtherError);
    EXPECT_EQ(link.Purge(), status::Ok);
    EXPECT_EQ(link.Purge(PurgeRx), status::Ok);
    EXPECT_EQ(link.SetTimeouts(3000, 2500), status::IoError);
    EXPECT_EQ(link.SetDtr(), status::Ok);
    EXPECT_EQ(link.ClearDtr(), status::Ok);
    EXPECT_EQ(link.SetRts(), status::OtherError);
    EXPECT_EQ(link.ClearRts(), status::Ok);

    EXPECT_EQ(OpsAfterOpen(),
              (Strings{"Purge", "Purge", "SetTimeouts", "SetDtr", "ClrDtr", "SetRts", "ClrRts"}));
    const auto calls = api.Calls();
    // Purge without an argument passes 3 to the driver; PurgeRx passes 1.
    EXPECT_EQ(calls[1].args, std::vector<std::uint32_t>{3});
    EXPECT_EQ(calls[2].args, std::vector<std::uint32_t>{1});
    EXPECT_EQ(calls[3].args, (std::vector<std::uint32_t>{3000, 2500}));
}

TEST_F(UsbLinkTest, EveryOperationOnAClosedLinkFailsWithoutTouchingTheDriver) {
    // Shared by the two closed states, never opened and closed again. The count is set to 99
    // before each transfer to show that a refused one still resets it to 0.
    const auto tryAll = [](UsbLink& usb) {
        Bytes buf(8);
        std::uint32_t count = 99;
        EXPECT_EQ(usb.Write(buf.data(), 6, count), status::InvalidHandle);
        EXPECT_EQ(count, 0u);
        count = 99;
        EXPECT_EQ(usb.Read(buf.data(), 6, count), status::InvalidHandle);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(usb.Purge(), status::InvalidHandle);
        EXPECT_EQ(usb.SetTimeouts(1200, 1200), status::InvalidHandle);
        EXPECT_EQ(usb.SetDtr(), status::InvalidHandle);
        EXPECT_EQ(usb.ClearDtr(), status::InvalidHandle);
        EXPECT_EQ(usb.SetRts(), status::InvalidHandle);
        EXPECT_EQ(usb.ClearRts(), status::InvalidHandle);
        usb.CyclePort();
        usb.Close();
        EXPECT_FALSE(usb.IsOpen());
    };
    tryAll(link);  // never opened
    EXPECT_TRUE(api.Calls().empty());

    OpenLink();
    link.Close();
    tryAll(link);  // closed again
    // One Close, though the lambda closes the link again: closing a closed link makes no driver
    // call.
    EXPECT_EQ(api.Ops(), (Strings{"OpenByIndex", "Close"}));
    EXPECT_EQ(api.StaleHandleUses(), 0);
}

// The link gives up its handle even when the driver reports that closing failed; otherwise the
// open at the end would be refused as busy.
TEST_F(UsbLinkTest, CyclePortAndCloseIgnoreDriverFailures) {
    OpenLink();
    api.SetStatus("CyclePort", status::IoError);
    api.SetStatus("Close", status::IoError);
    link.CyclePort();
    link.Close();
    EXPECT_FALSE(link.IsOpen());
    EXPECT_EQ(OpsAfterOpen(), (Strings{"CyclePort", "Close"}));

    api.SetStatus("Close", status::Ok);
    EXPECT_EQ(link.Open(), status::Ok);
}

TEST(UsbLinkLoss, AFailedTransferKeepsTheDriversReasonOrWhatItsStatusSays) {
    // A driver that can't say why (D2XX) against libftdi, which can.
    const std::string mend = "plug the amplifier in again";
    struct Row {
        const char* name;
        bool libftdi;
        const char* op;  // fails with status
        LinkStatus status;
        std::string reason;
    };
    const Row rows[] = {
        {"read, D2XX", false, "Read", status::IoError,
         "the USB transfer failed: the device was unplugged or stopped answering"},
        {"write, D2XX", false, "Write", 10, "the FTDI driver answered FT_FAILED_TO_WRITE_DEVICE"},
        {"read, device pulled", true, "Read", status::IoError,
         "the FTDI device /dev/bus/usb/001/002 was unplugged"},
        {"purge, device pulled", true, "Purge", status::IoError,
         "the FTDI device /dev/bus/usb/001/002 was unplugged"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeFtdiApi d2xx;
        auto fake = std::make_unique<test::FakeFtdiUsb>();
        // Taken before the pointer is moved into libftdi, which owns the object from then on. The
        // reference stays usable because libftdi lives to the end of the loop body.
        test::FakeFtdiUsb& usb = *fake;
        usb.devices = {{"AMP1"}};
        LibFtdiApi libftdi(std::move(fake), [](const std::string&) {});
        // The cast gives both branches the common base type, so one link variable can be bound to
        // either driver.
        UsbLink link(r.libftdi ? static_cast<FtdiApi&>(libftdi) : d2xx);
        ASSERT_EQ(link.Open(), status::Ok);
        EXPECT_FALSE(link.LossReason().Known());
        // Failures are prepared in both drivers for every row, but the link reaches just the one
        // it was built on. They are set after the open, so the connection itself succeeds.
        d2xx.SetStatus(r.op, r.status);
        usb.onRead = [](int, int, std::uint8_t*, int, int&) { return FtdiUsb::Result::NoDevice; };
        usb.control = FtdiUsb::Result::NoDevice;
        std::uint8_t buffer[6] = {};
        std::uint32_t n = 0;
        const std::string op = r.op;
        // Any name other than Read or Write ends up as a purge, so a row with a new operation
        // needs its own branch here.
        const LinkStatus st = op == "Read"    ? link.Read(buffer, 6, n)
                              : op == "Write" ? link.Write(buffer, 6, n)
                                              : link.Purge(PurgeRx);
        EXPECT_EQ(st, r.status);
        const OpenFailure why = link.LossReason();
        EXPECT_EQ(why.reason, r.reason);
        // The advice may continue with more text, so its beginning alone is compared.
        EXPECT_TRUE(why.mend.starts_with(mend)) << why.mend;
        link.Close();
        d2xx.SetStatus(r.op, status::Ok);
        usb.control = FtdiUsb::Result::Ok;
        ASSERT_EQ(link.Open(), status::Ok);
        EXPECT_FALSE(link.LossReason().Known()) << "a new connection starts without a loss";
        link.Close();
    }
}

// The inner scope ends the link's life while the fake is still there to be inspected.
TEST(UsbLinkLifetime, DestroyingAnOpenLinkClosesItsHandle) {
    FakeFtdiApi api;
    {
        UsbLink link(api);
        ASSERT_EQ(link.Open(), status::Ok);
    }
    EXPECT_EQ(api.Ops(), (Strings{"OpenByIndex", "Close"}));
    EXPECT_EQ(api.OpenHandles(), 0u);
}

// A driver read parked on the test's signal, as a read waiting for its timeout.
class UsbLinkThreads : public UsbLinkTest {
protected:
    // Returns once the reader is inside the driver call, so a test body starts with a read that is
    // certainly in progress. If the wait fails, gtest skips the body but still runs TearDown.
    void SetUp() override {
        OpenLink();
        // Only the first driver read parks. The flag also keeps a later one from setting
        // readStarted a second time, which would throw.
        api.OnRead = [this, first = true]() mutable {
            if (!std::exchange(first, false)) return;
            readStarted.set_value();
            releaseSeen.wait();
        };
        // The async policy is needed: a deferred task would not run until someone asked for its
        // result, and readStarted would never be set.
        reader = std::async(std::launch::async, [this] {
            Bytes buf(3);
            std::uint32_t total = 0;
            const LinkStatus st = link.Read(buf.data(), 3, total);
            return std::make_pair(st, std::this_thread::get_id());
        });
        ASSERT_EQ(readStarted.get_future().wait_for(std::chrono::seconds(10)),
                  std::future_status::ready);
    }
    void TearDown() override {
        // FinishRead takes the result and leaves the future invalid, so the promise is not set
        // twice. A test that stopped early still has a valid one, and its reader is let go here.
        if (reader.valid()) {
            release.set_value();
            reader.wait();
        }
    }
    // Call it at most once in a test: a second set_value or get would throw.
    std::pair<LinkStatus, std::thread::id> FinishRead() {
        release.set_value();
        return reader.get();
    }

    std::promise<void> readStarted;
    std::promise<void> release;
    // Must follow release, from which it is initialised.
    std::shared_future<void> releaseSeen = release.get_future().share();
    // Declared last so that it is destroyed first: a future from std::async waits for its thread,
    // which still uses the members above and the link.
    std::future<std::pair<LinkStatus, std::thread::id>> reader;
};

TEST_F(UsbLinkThreads, WriteGoesThroughWhileAReadWaits) {
    const Bytes frame{0x55, 0x55, 0x55, 0x01, 0x10, 0x10};
    std::uint32_t written = 0;
    auto writer =
        std::async(std::launch::async, [&] { return link.Write(frame.data(), 6, written); });
    ASSERT_EQ(writer.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the write waited for the read";
    EXPECT_EQ(writer.get(), status::Ok);
    EXPECT_EQ(written, 6u);
    // A wait of zero is a poll. Timeout proves that the write finished beside the read and not
    // after it.
    EXPECT_EQ(reader.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the read must still be waiting";
    EXPECT_EQ(FinishRead().first, status::Ok);
    // The parked read is entered in the record behind the write, although it began first.
    EXPECT_EQ(api.Ops().back(), "Read");
}

// Close returns at once and new calls are refused, but the driver's handle stays open until the
// running read is done with it. The thread that ends the read then makes the driver's Close call,
// which is why the reader hands back its thread id.
TEST_F(UsbLinkThreads, CloseDuringAReadReleasesTheHandleWhenTheReadEnds) {
    auto closer = std::async(std::launch::async, [this] { link.Close(); });
    ASSERT_EQ(closer.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "Close waited for the read";
    EXPECT_FALSE(link.IsOpen());
    EXPECT_TRUE(api.CallsOf("Close").empty()) << "handle closed under a running read";
    std::uint32_t written = 0;
    EXPECT_EQ(link.Write(Bytes(6).data(), 6, written), status::InvalidHandle);

    const auto [st, readerThread] = FinishRead();
    EXPECT_EQ(st, status::Ok);
    const auto closes = api.CallsOf("Close");
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(closes[0].thread, readerThread);
    EXPECT_EQ(api.StaleHandleUses(), 0);
    EXPECT_EQ(api.OpenHandles(), 0u);
}

}  // namespace
}  // namespace linamp
