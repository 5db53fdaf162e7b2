/*
 * Tests LibFtdiApi in two settings: on the real USB library with no device attached, and over
 * FakeFtdiUsb, where devices and transfer results are scripted. The fake-based tests build an
 * OverFake, set device fields or the onRead and onWrite hooks, and call the API directly or
 * through a UsbLink on top of it. They then check the returned status and count against what the
 * fake recorded: operations, transfer timeouts and whether the kernel driver is bound. Several
 * tests run a read or write on a second thread, and there the hooks also serve to hold a transfer
 * until the main thread has acted.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <thread>
#include <vector>

#include "FakeFtdiUsb.h"
#include "link/CheckStatus.h"
#include "link/usb/LibFtdiApi.h"
#include "link/usb/UsbLink.h"

namespace linamp {
namespace {

// Runs on machines without an FTDI device: what the backend must say then.
class LibFtdiWithoutDevice : public ::testing::Test {
protected:
    // A skip raised here keeps the test body from running, so the tests of this fixture pass or
    // fail only where the enumeration found zero devices.
    void SetUp() override {
        // Starts nonzero so that a call which answers Ok without writing the count leads to a
        // skip, not to a false "no devices".
        std::uint32_t count = 99;
        EXPECT_EQ(api.CreateDeviceInfoList(count), status::Ok);
        if (count != 0) GTEST_SKIP() << "an FTDI device is attached";
    }
    LibFtdiApi api;
};

TEST_F(LibFtdiWithoutDevice, EnumeratesNothingAndFindsNothingToOpen) {
    EXPECT_EQ(CountDevices(api), 0u);
    std::uint32_t flags = 0;
    std::string serial;
    // Index 0 is already past the end of an empty list.
    EXPECT_EQ(api.GetDeviceInfoDetail(0, flags, serial), status::DeviceNotFound);
    EXPECT_NE(GetDeviceDetail(api).status, status::Ok);

    FtdiHandle handle = nullptr;
    EXPECT_EQ(api.OpenByIndex(0, handle), status::DeviceNotFound);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(api.OpenBySerial("FT4XQ21A", handle), status::DeviceNotFound);
    EXPECT_EQ(handle, nullptr);
}

// Open has to fail both before and after an ID string is set. The calls that follow run on a link
// that has not been opened: Write must answer InvalidHandle, while CyclePort and Close just have
// to return.
TEST_F(LibFtdiWithoutDevice, UsbLinkOverItStaysClosed) {
    UsbLink link(api);
    EXPECT_EQ(link.Open(), status::DeviceNotFound);
    link.SetIdAddressing(true, "FT4XQ21A");
    EXPECT_EQ(link.Open(), status::DeviceNotFound);
    EXPECT_FALSE(link.IsOpen());
    std::vector<std::uint8_t> buf(6);
    std::uint32_t n = 0;
    EXPECT_EQ(link.Write(buf.data(), 6, n), status::InvalidHandle);
    link.CyclePort();
    link.Close();
}

// Needs no fixture: a null handle is refused whether or not a device is attached.
TEST(LibFtdiApi, CallsWithoutAHandleFailAsInvalidHandle) {
    LibFtdiApi api;
    std::uint8_t buf[4] = {};
    // The 9 shows that a refused Read still sets its count to 0, so a caller can't take a stale
    // count for data.
    std::uint32_t n = 9;
    EXPECT_EQ(api.Read(nullptr, buf, 4, n), status::InvalidHandle);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(api.Write(nullptr, buf, 4, n), status::InvalidHandle);
    EXPECT_EQ(api.SetBaudRate(nullptr, 115200), status::InvalidHandle);
    EXPECT_EQ(api.SetResetPipeRetryCount(nullptr, 10000), status::InvalidHandle);
    EXPECT_EQ(api.SetDtr(nullptr), status::InvalidHandle);
    EXPECT_EQ(api.Purge(nullptr, 3), status::InvalidHandle);
    EXPECT_EQ(api.CyclePort(nullptr), status::InvalidHandle);
    EXPECT_EQ(api.Close(nullptr), status::InvalidHandle);
}

// The backend's rules over a fake of the libftdi calls: what no device here can show.
using test::FakeFtdiUsb;
using Result = FtdiUsb::Result;

// A LibFtdiApi over a fake with two free devices, AMP1 at index 0 and AMP2 at index 1. The note
// callback captures this, so the object must stay where it was built. Notes is declared before api
// and so outlives it, which keeps the callback's target valid while api is destroyed.
struct OverFake {
    OverFake() {
        auto usb = std::make_unique<FakeFtdiUsb>();
        // Taken before the move below, which hands ownership to api; the raw pointer is good for
        // as long as api lives.
        fake = usb.get();
        fake->devices = {{"AMP1"}, {"AMP2"}};
        api = std::make_unique<LibFtdiApi>(std::move(usb),
                                           [this](const std::string& text) { notes.push_back(text); });
    }
    FtdiHandle Open() {
        FtdiHandle h = nullptr;
        // EXPECT, because ASSERT can't be used in a function that returns a value. After a failure
        // the caller goes on with whatever the handle then holds.
        EXPECT_EQ(api->OpenByIndex(0, h), status::Ok);
        return h;
    }
    // Tells whether an open was attempted, not whether it succeeded: the rows with a Busy or
    // NoPermission result expect true here.
    bool Opened() const {
        for (const auto& op : fake->Ops())
            if (op.starts_with("Open")) return true;
        return false;
    }
    FakeFtdiUsb* fake = nullptr;
    std::vector<std::string> notes;
    std::unique_ptr<LibFtdiApi> api;
};

// Each row changes the fake in one way, then checks the status, whether the open was attempted,
// the reason kept in LastOpenFailure and the note sent to the callback. A held port, an unknown
// serial or an empty list must be turned down before the fake sees an open, while Busy,
// NoPermission and NoDevice come out of the open itself.
TEST(LibFtdiOverFake, OpenTakesOnlyAFreeDeviceAndSaysWhyNot) {
    struct Case {
        const char* name;
        std::function<void(FakeFtdiUsb&)> arrange;
        const char* serial;  // nullptr: by index 0
        LinkStatus expected;
        bool triedOpen;
        std::string reason;  // empty: none (success)
        const char* mendHas;
    };
    // Where the fake places the device at index 0; the expected reasons are built from it.
    const std::string node = "/dev/bus/usb/001/002";
    const Case cases[] = {
        {"free", [](FakeFtdiUsb&) {}, nullptr, status::Ok, true, "", ""},
        {"by serial", [](FakeFtdiUsb&) {}, "AMP2", status::Ok, true, "", ""},
        {"port open in a program",
         [](FakeFtdiUsb& f) { f.devices[0].portHeld = true; }, nullptr, status::DeviceNotOpened,
         false,
         "the FTDI device " + node +
             " was not opened: its serial port is in use by PID 4242 (minicom)",
         "close that program"},
        {"claimed by a program",
         [](FakeFtdiUsb& f) { f.devices[0].open = Result::Busy; }, nullptr,
         status::DeviceNotOpened, true, "the FTDI device " + node + " is held by another program",
         "close that program"},
        {"no permission",
         [](FakeFtdiUsb& f) { f.devices[0].open = Result::NoPermission; }, nullptr,
         status::DeviceNotOpened, true, node + ": permission denied", "60-linamp-ftdi.rules"},
        {"serial unreadable",
         [](FakeFtdiUsb& f) { f.devices[1].readable = false; }, "AMP2", status::DeviceNotFound,
         false,
         "the ID string of 1 FTDI device(s) could not be read (no permission), so none "
         "matched 'AMP2'",
         "USB permissions"},
        {"unplugged meanwhile",
         [](FakeFtdiUsb& f) { f.devices[0].open = Result::NoDevice; }, nullptr,
         status::DeviceNotFound, true, "the FTDI device " + node + " went away", "plug"},
        {"no such serial", [](FakeFtdiUsb&) {}, "AMP9", status::DeviceNotFound, false,
         "no FTDI device has the ID string 'AMP9' (attached: AMP1, AMP2)", "acquire the ID"},
        {"no device", [](FakeFtdiUsb& f) { f.devices.clear(); }, nullptr, status::DeviceNotFound,
         false, "no FTDI device is attached", "plug the amplifier's USB cable in"},
        {"no USB stack", [](FakeFtdiUsb& f) { f.scan = Result::NoDevice; }, nullptr,
         status::DeviceNotFound, false, "the USB library could not start", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each row, so that notes and recorded operations start out empty.
        OverFake o;
        c.arrange(*o.fake);
        // The connect tries again and again: the same cause is told once.
        for (int attempt = 0; attempt < 3; ++attempt) {
            FtdiHandle h = nullptr;
            const LinkStatus st = c.serial ? o.api->OpenBySerial(c.serial, h) : o.api->OpenByIndex(0, h);
            ASSERT_EQ(st, c.expected);
            // A success is closed at once, since the check after the loop wants the driver bound
            // to each device again. Failing rows run through three attempts and must still leave a
            // single note.
            if (st == status::Ok) {
                o.api->Close(h);
                break;
            }
            EXPECT_EQ(h, nullptr);
        }
        EXPECT_EQ(o.Opened(), c.triedOpen);
        // Nobody's driver was unbound for good, and a held port was never touched.
        for (std::size_t i = 0; i < o.fake->devices.size(); ++i) EXPECT_TRUE(o.fake->Bound(i));
        const OpenFailure why = o.api->LastOpenFailure();
        EXPECT_EQ(why.reason, c.reason);
        EXPECT_NE(why.mend.find(c.mendHas), std::string::npos) << why.mend;
        if (c.reason.empty()) {
            EXPECT_TRUE(o.notes.empty()) << o.notes.front();
        } else {
            // ASSERT, since the next line reads the first element.
            ASSERT_EQ(o.notes.size(), 1u);
            EXPECT_EQ(o.notes[0], OneLine(why));
        }
    }
}

// The three steps share one OverFake, so a remembered answer would show up: a kept failure would
// break the second step, a kept success the third.
TEST(LibFtdiOverFake, AUsbStackThatCannotStartIsTheDriversProblemAskedAfreshEachTime) {
    OverFake o;
    // As the run goes: no stack, then one that starts, then none again.
    const struct {
        Result scan;
        const char* problem;
    } steps[] = {{Result::NoDevice, "the USB library could not start"},
                 {Result::Ok, ""},
                 {Result::NoDevice, "the USB library could not start"}};
    for (const auto& step : steps) {
        o.fake->scan = step.scan;
        EXPECT_EQ(o.api->DriverProblem().reason, step.problem);
    }
}

// Bound(0) is followed through two ways of letting go: an explicit Close, and a Configure that
// fails.
TEST(LibFtdiOverFake, TheKernelDriverIsUnboundOnlyWhileTheLinkHoldsTheDevice) {
    OverFake o;
    UsbLink link(*o.api);
    const StatusChecker checker(UsbProfile());
    ASSERT_EQ(link.Open(), status::Ok);
    EXPECT_FALSE(o.fake->Bound(0));
    link.Close();
    EXPECT_TRUE(o.fake->Bound(0));

    // A failing configure step lets the device go too.
    o.fake->control = Result::Failed;
    // Opening still works with control requests failing, so the fault first appears in Configure.
    // That call must close the link itself before the exception leaves it, as no Close follows
    // here.
    ASSERT_EQ(link.Open(), status::Ok);
    EXPECT_THROW(link.Configure(checker), FT_Exception);
    EXPECT_TRUE(o.fake->Bound(0));
    EXPECT_FALSE(link.IsOpen());
}

// Read may split its wait into several transfers, but none may be given more time than the smaller
// of the read timeout and kTransferMs. With a timeout of 30 ms, for example, no transfer may ask
// for more than 30.
TEST(LibFtdiOverFake, NoReadTransferOutlastsTheReadTimeout) {
    for (const std::uint32_t readMs : {30u, 400u}) {
        OverFake o;
        // A hung chip: every transfer runs out its whole timeout.
        o.fake->onRead = [](int, int timeoutMs, std::uint8_t*, int, int&) {
            // Really sleeps, so that the read timeout runs down as it would with a chip that
            // doesn't answer.
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return Result::Timeout;
        };
        const FtdiHandle h = o.Open();
        o.api->SetTimeouts(h, readMs, readMs);
        std::uint8_t buffer[3];
        std::uint32_t got = 9;
        EXPECT_EQ(o.api->Read(h, buffer, 3, got), status::Ok);  // a silent amplifier, no failure
        EXPECT_EQ(got, 0u);
        const auto timeouts = o.fake->ReadTimeouts();
        ASSERT_FALSE(timeouts.empty());
        for (int t : timeouts) {
            // The floor matters because libusb, on which libftdi is built, takes a timeout of 0 as
            // no limit.
            EXPECT_GE(t, 1);
            EXPECT_LE(t, std::min<int>(readMs, LibFtdiApi::kTransferMs));
        }
        o.api->Close(h);
    }
}

// The nine bytes arrive as 4, 0 and 5. The empty transfer in the middle must not end the read, and
// the last byte has to land in buffer[8].
TEST(LibFtdiOverFake, ReadGathersChunksAndFailsOnlyWhenTheDeviceFails) {
    OverFake o;
    const std::vector<std::vector<std::uint8_t>> chunks{{1, 2, 3, 4}, {}, {5, 6, 7, 8, 9}};
    o.fake->onRead = [&](int transfer, int, std::uint8_t* buffer, int n, int& got) {
        // Transfers are counted from 1 across reads: the first three serve the 9-byte read, and
        // the fourth, made by the second read, finds the device gone.
        if (transfer > 3) return Result::NoDevice;
        const auto& c = chunks[transfer - 1];
        // A chunk longer than the request would be cut and its rest lost. The chunks add up to
        // exactly the nine bytes asked for.
        got = std::min<int>(n, static_cast<int>(c.size()));
        std::copy_n(c.begin(), got, buffer);
        return Result::Ok;
    };
    const FtdiHandle h = o.Open();
    o.api->SetTimeouts(h, 1200, 1200);
    std::uint8_t buffer[12] = {};
    std::uint32_t got = 0;
    EXPECT_EQ(o.api->Read(h, buffer, 9, got), status::Ok);
    EXPECT_EQ(got, 9u);
    EXPECT_EQ(buffer[8], 9);
    EXPECT_EQ(o.api->Read(h, buffer, 3, got), status::IoError);  // pulled off the bus
    o.api->Close(h);
}

// A timeout is not an error to the caller: the status stays Ok and the short count tells. In the
// second row the first transfer takes 3 of 6 bytes, the 3 left are offered again until the time is
// up, and written ends as 3. Only the lost device gives IoError.
TEST(LibFtdiOverFake, WriteOutOfTimeReportsStatusZeroAndItsShortCount) {
    // The first transfer goes as the case says; a chip that stalls takes no
    // more, and each later transfer waits out its own timeout.
    struct Case {
        Result result;
        int sent;
        LinkStatus expected;
        std::uint32_t written;
    };
    const Case cases[] = {
        {Result::Ok, 6, status::Ok, 6},
        {Result::Timeout, 3, status::Ok, 3},
        {Result::Timeout, 0, status::Ok, 0},
        {Result::NoDevice, 0, status::IoError, 0},
    };
    for (const Case& c : cases) {
        OverFake o;
        std::vector<int> offered;
        o.fake->onWrite = [&](int n, int timeoutMs, int& sent) {
            offered.push_back(n);
            if (offered.size() == 1) {
                sent = c.sent;
                return c.result;
            }
            // Takes no more: each later transfer runs out its time, as a stalled chip's does.
            sent = 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
            return Result::Timeout;
        };
        const FtdiHandle h = o.Open();
        // The write timeout is short because the stalled rows wait it out in real time.
        o.api->SetTimeouts(h, 1200, 120);
        const std::uint8_t frame[6] = {0x55, 0x55, 0x55, 0x01, 0x0D, 0x0D};
        // Starts at 99 so that a count left unset is noticed, also in the row that fails.
        std::uint32_t written = 99;
        EXPECT_EQ(o.api->Write(h, frame, 6, written), c.expected);
        EXPECT_EQ(written, c.written);
        ASSERT_FALSE(offered.empty());
        EXPECT_EQ(offered[0], 6);  // the whole frame in one transfer
        // Starts at 1, as the first offer is checked above. After 3 bytes went out, later offers
        // must be 3 long; after none, the full 6.
        for (std::size_t i = 1; i < offered.size(); ++i)
            EXPECT_EQ(offered[i], 6 - c.sent) << "the rest goes on from where it stopped";
        // Long waits are cut into slices of at most kTransferMs, which gives the write regular
        // points at which to notice a cancel.
        for (const int t : o.fake->WriteTimeouts()) EXPECT_LE(t, LibFtdiApi::kTransferMs);
        o.api->Close(h);
    }
}

// The write runs on its own thread and is cancelled once its first transfer has begun. It must end
// well before its 60000 ms timeout, with status Cancelled and nothing written.
TEST(LibFtdiOverFake, CancelCutsAWriteTheChipStoppedTaking) {
    // A chip that takes nothing, and a write timeout of a minute.
    OverFake o;
    std::atomic<int> transfers{0};
    std::atomic<bool> testOver{false};  // lets a transfer the cancel missed end
    o.fake->onWrite = [&](int, int timeoutMs, int& sent) {
        ++transfers;
        sent = 0;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!testOver && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return Result::Timeout;
    };
    UsbLink link(*o.api);
    ASSERT_EQ(link.Open(), status::Ok);
    ASSERT_EQ(link.SetTimeouts(1200, 60000), status::Ok);
    // The future from std::async waits for its thread when destroyed. It is declared after the
    // link and the variables the hook uses, so they are still alive during that wait.
    auto writer = std::async(std::launch::async, [&] {
        const std::uint8_t frame[6] = {0x55, 0x55, 0x55, 0x01, 0x0D, 0x0D};
        std::uint32_t written = 99;
        const LinkStatus st = link.Write(frame, 6, written);
        return std::make_pair(st, written);
    });
    while (transfers < 1) std::this_thread::yield();
    // The loop above has seen a transfer start, so this reaches a write under way and not one
    // still to come.
    link.CancelIo();
    const auto ended = writer.wait_for(std::chrono::seconds(20));
    // Set before the ASSERT below: if that one fails, the test returns and the future's destructor
    // waits for the writer, which could otherwise sit in the hook for a long time.
    testOver = true;
    ASSERT_EQ(ended, std::future_status::ready);
    const auto [st, written] = writer.get();
    EXPECT_EQ(st, status::Cancelled);
    EXPECT_EQ(written, 0u);

    // Resumed, the next frame goes out.
    link.ResumeIo();
    // Changed only after get() has returned, when the writer thread is done with the hook. With no
    // hook set, the fake takes the whole frame.
    o.fake->onWrite = nullptr;
    const std::uint8_t frame[6] = {0x55, 0x55, 0x55, 0x01, 0x0D, 0x0D};
    std::uint32_t n = 0;
    EXPECT_EQ(link.Write(frame, 6, n), status::Ok);
    EXPECT_EQ(n, 6u);
}

// Reads and writes on one handle must not wait for each other. The hook parks the reader inside a
// transfer until release is set, and the write has to finish during that time.
TEST(LibFtdiOverFake, AWriteGoesOutWhileAReadTransferHangs) {
    OverFake o;
    std::mutex m;
    std::condition_variable cv;
    bool inRead = false, release = false;
    o.fake->onRead = [&](int, int, std::uint8_t*, int, int&) {
        std::unique_lock lock(m);
        inRead = true;
        cv.notify_all();
        // Waiting gives up the mutex, so the main thread can see inRead and later set release.
        cv.wait(lock, [&] { return release; });
        return Result::Timeout;
    };
    const FtdiHandle h = o.Open();
    o.api->SetTimeouts(h, 1200, 1200);
    std::thread reader([&] {
        std::uint8_t buffer[3];
        std::uint32_t got = 0;
        o.api->Read(h, buffer, 3, got);
    });
    {
        std::unique_lock lock(m);
        // Without this wait the write could run before the read has begun, and the test would
        // prove nothing.
        cv.wait(lock, [&] { return inRead; });
    }
    const std::uint8_t frame[6] = {0x55, 0x55, 0x55, 0x01, 0x0D, 0x0D};
    std::uint32_t written = 0;
    EXPECT_EQ(o.api->Write(h, frame, 6, written), status::Ok);  // would block here if it waited
    EXPECT_EQ(written, 6u);
    // Cancelled before the release, so that the read ends with the transfer let go below.
    // Otherwise it could go on with further transfers until its 1200 ms have passed.
    o.api->SetIoCancelled(h, true);
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The reader uses the handle, the mutex and the condition variable, so it has to finish before
    // the handle is closed and the locals go away.
    reader.join();
    o.api->Close(h);
}

// Three ways to end a long read: SetIoCancelled from inside a transfer, then LibFtdiApi::Close and
// UsbLink::Close from another thread.
TEST(LibFtdiOverFake, CancelAndCloseEndAReadInProgress) {
    // A silent chip and a read that would wait a minute.
    auto silent = [](int, int timeoutMs, std::uint8_t*, int, int&) {
        // Sleeps 5 ms at most, whatever was asked, so transfers follow each other quickly. A read
        // left to run its full 60000 ms would go through thousands of them.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(timeoutMs, 5)));
        return Result::Timeout;
    };
    {
        OverFake o;
        const FtdiHandle h = o.Open();
        o.api->SetTimeouts(h, 60000, 1200);
        o.fake->onRead = [&](int transfer, int t, std::uint8_t* b, int n, int& got) {
            // Called on the reading thread in the middle of a transfer, so SetIoCancelled must not
            // wait for that transfer to end, or the test would hang.
            if (transfer == 3) o.api->SetIoCancelled(h, true);
            return silent(transfer, t, b, n, got);
        };
        std::uint8_t buffer[3];
        std::uint32_t got = 0;
        // At this level a cancelled read counts as a short one and answers Ok; no failure is
        // reported.
        EXPECT_EQ(o.api->Read(h, buffer, 3, got), status::Ok);
        EXPECT_EQ(o.fake->ReadTimeouts().size(), 3u);  // ended after the transfer under way
        o.api->SetIoCancelled(h, false);
        o.api->Close(h);
    }
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "UsbLink::Close" : "LibFtdiApi::Close");
        OverFake o;
        UsbLink link(*o.api);
        FtdiHandle h = nullptr;
        if (throughLink) {
            ASSERT_EQ(link.Open(), status::Ok);
            ASSERT_EQ(link.SetTimeouts(60000, 1200), status::Ok);
        } else {
            h = o.Open();
            o.api->SetTimeouts(h, 60000, 1200);
        }
        // Written by the reader thread through the hook and polled by the main thread, hence
        // atomic.
        std::atomic<int> transfers{0};
        o.fake->onRead = [&](int transfer, int t, std::uint8_t* b, int n, int& got) {
            transfers = transfer;
            return silent(transfer, t, b, n, got);
        };
        std::thread reader([&] {
            std::uint8_t buffer[3];
            std::uint32_t got = 0;
            if (throughLink) link.Read(buffer, 3, got);
            else o.api->Read(h, buffer, 3, got);
        });
        while (transfers < 3) std::this_thread::yield();
        // By now the reader is in its third transfer or later, so the close meets a read in
        // progress. No cancel is sent first: closing has to end the read by itself.
        if (throughLink) link.Close();
        else o.api->Close(h);
        reader.join();
        // Let go within a few transfers of the close, not a minute later.
        EXPECT_LT(o.fake->ReadTimeouts().size(), 100u);
        EXPECT_TRUE(o.fake->Bound(0));
        // Close must be the last operation recorded, so nothing the fake records may reach the
        // device after it.
        EXPECT_EQ(o.fake->Ops().back(), "Close");
    }
}

// A device whose port is held and one that can't be read both get FlagOpened, and the free one
// gets 0. The detail call itself answers Ok for all three, so the state shows in the flags and not
// in the status.
TEST(LibFtdiOverFake, DeviceListFlagsWhatAnotherProgramHolds) {
    OverFake o;
    o.fake->devices = {{"FREE"}, {"TTYOPEN"}, {"LOCKED"}};
    o.fake->devices[1].portHeld = true;
    o.fake->devices[2].readable = false;
    std::uint32_t count = 0;
    ASSERT_EQ(o.api->CreateDeviceInfoList(count), status::Ok);
    ASSERT_EQ(count, 3u);
    const std::uint32_t expected[] = {0, ftdi::FlagOpened, ftdi::FlagOpened};
    for (std::uint32_t i = 0; i < 3; ++i) {
        // Starts at 99, which matches none of the expected values as long as the call sets the
        // flags, so a free device's 0 must have been written.
        std::uint32_t flags = 99;
        std::string serial;
        ASSERT_EQ(o.api->GetDeviceInfoDetail(i, flags, serial), status::Ok);
        EXPECT_EQ(flags, expected[i]) << i;
    }
}

}  // namespace
}  // namespace linamp
