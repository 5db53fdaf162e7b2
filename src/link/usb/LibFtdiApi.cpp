#include "link/usb/LibFtdiApi.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <iostream>
#include <thread>

namespace linamp {
namespace {

using Clock = std::chrono::steady_clock;
using Result = FtdiUsb::Result;

// One open device. A read and a write run side by side (the write goes to the
// other endpoint), so a key press never waits for a reply still due; `rx`
// keeps libftdi's read buffer to one thread, `tx` keeps frames whole and the
// control calls apart.
struct Session {
    FtdiUsb::Chip chip = nullptr;
    std::mutex rx;
    std::mutex tx;
    std::atomic<std::uint32_t> readMs{300};
    std::atomic<std::uint32_t> writeMs{300};
    std::atomic<bool> ioCancelled{false};
    std::string node;                         // set at open, read only after
    std::atomic<Result> failure{Result::Ok};  // the first failing transfer's
    std::mutex readersMutex;
    std::condition_variable readersLeft;
    int readers = 0;
};

Session* SessionOf(FtdiHandle handle) {
    return static_cast<Session*>(handle);
}

// The chip holds back a short packet for its latency time; the 16 ms default
// would slow every request/reply exchange.
constexpr int kLatencyMs = 2;

// A failing call on an open device is a failed transfer, whatever the cause.
LinkStatus OnDevice(Result r) {
    if (r == Result::Ok) return status::Ok;
    return r == Result::Invalid ? status::InvalidParameter : status::IoError;
}

// A failed transfer, its cause kept for LossReason.
LinkStatus Failed(Session& s, Result r) {
    Result none = Result::Ok;
    s.failure.compare_exchange_strong(none, r);
    return status::IoError;
}

template <class Call>
LinkStatus Locked(FtdiHandle handle, Call&& call) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    std::lock_guard lock(s->tx);
    return OnDevice(call(s->chip));
}

int MsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, INT_MAX));
}

constexpr const char* kUdevFix =
    "install the udev rule packaging/udev/60-linamp-ftdi.rules into /etc/udev/rules.d/, run "
    "'sudo udevadm control --reload-rules && sudo udevadm trigger', and plug the amplifier in "
    "again (see \"USB permissions\" in the README)";

// What the device node asks for; the udev rule where no group would help.
std::string PermissionFix(const std::string& node) {
    const auto access = ReadNodeAccess(node);
    if (!access) return kUdevFix;
    const std::string mend = PermissionMend(*access);
    if (mend.starts_with("join") || mend.starts_with("you are")) return mend;
    return mend + ": " + kUdevFix;
}

constexpr const char* kCloseHolder = "close that program, then connect again";

std::string Serials(const std::vector<FtdiUsb::Found>& found) {
    std::string list;
    for (const auto& f : found)
        if (f.readable) list += (list.empty() ? "" : ", ") + f.serial;
    return list;
}

}  // namespace

LibFtdiApi::LibFtdiApi(std::unique_ptr<FtdiUsb> usb, std::function<void(const std::string&)> note)
    : usb_(std::move(usb)), note_(std::move(note)) {
    if (!note_) note_ = [](const std::string& text) { std::cerr << "Linamp_USB: " << text << std::endl; };
}

LinkStatus LibFtdiApi::Refuse(LinkStatus status, OpenFailure why) {
    // The connect tries 100 times: one line per cause is enough.
    const std::string cause = OneLine(why);
    if (cause != lastNote_) {
        lastNote_ = cause;
        if (!cause.empty()) note_(cause);
    }
    lastFailure_ = std::move(why);
    return status;
}

OpenFailure LibFtdiApi::LastOpenFailure() const {
    std::lock_guard lock(listMutex_);
    return lastFailure_;
}

OpenFailure LibFtdiApi::LossReason(FtdiHandle handle) const {
    const Session* s = SessionOf(handle);
    if (s == nullptr) return {};
    switch (s->failure.load()) {
        case Result::Ok:
            return {};
        case Result::NoDevice:
            return {"the FTDI device " + s->node + " was unplugged", "plug the amplifier in again"};
        default:
            return {"a USB transfer to the FTDI device " + s->node + " failed", ""};
    }
}

LinkStatus LibFtdiApi::OpenMatching(long index, const std::string& serial, FtdiHandle& handle) {
    handle = nullptr;
    std::lock_guard lock(listMutex_);
    std::vector<FtdiUsb::Found> found;
    const Result scanned = usb_->Scan(found);
    if (scanned == Result::NoDevice)
        return Refuse(status::DeviceNotFound, {"the USB library could not start", ""});
    if (scanned != Result::Ok)
        return Refuse(status::IoError, {"the USB devices could not be listed", ""});

    std::size_t at = found.size();
    if (index >= 0) {
        at = static_cast<std::size_t>(index);
    } else {
        for (std::size_t i = 0; i < found.size() && at == found.size(); ++i)
            if (found[i].readable && found[i].serial == serial) at = i;
    }
    if (at >= found.size()) {
        const auto unreadable = std::count_if(found.begin(), found.end(),
                                              [](const auto& f) { return !f.readable; });
        if (index < 0 && unreadable > 0) {
            const auto first = std::find_if(found.begin(), found.end(),
                                            [](const auto& f) { return !f.readable; });
            return Refuse(status::DeviceNotFound,
                          {"the ID string of " + std::to_string(unreadable) +
                               " FTDI device(s) could not be read (no permission), so none "
                               "matched '" + serial + "'",
                           PermissionFix(first->node)});
        }
        if (found.empty())
            return Refuse(status::DeviceNotFound,
                          {"no FTDI device is attached", "plug the amplifier's USB cable in"});
        if (index >= 0)
            return Refuse(status::DeviceNotFound,
                          {"no FTDI device at index " + std::to_string(index), ""});
        return Refuse(status::DeviceNotFound,
                      {"no FTDI device has the ID string '" + serial + "' (attached: " +
                           Serials(found) + ")",
                       "plug that amplifier in, or acquire the ID of this one again"});
    }
    const std::string& node = found[at].node;
    if (const auto holder = usb_->PortHeld(at))
        return Refuse(status::DeviceNotOpened,
                      {"the FTDI device " + node +
                           " was not opened: its serial port is in use by " + HolderText(*holder),
                       kCloseHolder});
    FtdiUsb::Chip chip = nullptr;
    switch (usb_->Open(at, chip)) {
    case Result::Ok: break;
    case Result::NoDevice:
        return Refuse(status::DeviceNotFound,
                      {"the FTDI device " + node + " went away", "plug the amplifier in again"});
    case Result::NoPermission:
        return Refuse(status::DeviceNotOpened, {node + ": permission denied", PermissionFix(node)});
    case Result::Busy:
        return Refuse(status::DeviceNotOpened,
                      {"the FTDI device " + node + " is held by another program", kCloseHolder});
    default:
        return Refuse(status::DeviceNotOpened,
                      {"the FTDI device " + node + " could not be opened", ""});
    }
    // A failure here leaves a slow but working link; Configure's steps would
    // catch a device that does not answer at all.
    usb_->SetLatencyTimer(chip, kLatencyMs);
    auto* session = new Session;
    session->chip = chip;
    session->node = node;
    handle = session;
    lastNote_.clear();
    lastFailure_ = {};
    return status::Ok;
}

LinkStatus LibFtdiApi::OpenByIndex(std::uint32_t index, FtdiHandle& handle) {
    return OpenMatching(static_cast<long>(index), {}, handle);
}

LinkStatus LibFtdiApi::OpenBySerial(const std::string& serial, FtdiHandle& handle) {
    if (serial.empty()) {
        handle = nullptr;
        return status::InvalidParameter;
    }
    return OpenMatching(-1, serial, handle);
}

LinkStatus LibFtdiApi::SetResetPipeRetryCount(FtdiHandle handle, std::uint32_t) {
    // libusb has no counterpart; the step counts as done.
    return handle == nullptr ? status::InvalidHandle : status::Ok;
}

LinkStatus LibFtdiApi::ResetDevice(FtdiHandle handle) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    std::scoped_lock lock(s->rx, s->tx);  // the reset empties libftdi's read buffer too
    return OnDevice(usb_->ResetChip(s->chip));
}

LinkStatus LibFtdiApi::SetBaudRate(FtdiHandle handle, std::uint32_t baud) {
    constexpr LinkStatus kInvalidBaudRate = 7;
    if (handle == nullptr) return status::InvalidHandle;
    if (baud == 0 || baud > INT_MAX) return kInvalidBaudRate;
    const LinkStatus st =
        Locked(handle, [&](FtdiUsb::Chip c) { return usb_->SetBaudRate(c, static_cast<int>(baud)); });
    return st == status::InvalidParameter ? kInvalidBaudRate : st;
}

LinkStatus LibFtdiApi::SetDataCharacteristics(FtdiHandle handle, std::uint8_t wordLength,
                                              std::uint8_t stopBits, std::uint8_t parity) {
    if (wordLength != 7 && wordLength != 8) return status::InvalidParameter;
    if (stopBits > 2 || parity > 4) return status::InvalidParameter;
    return Locked(handle, [&](FtdiUsb::Chip c) {
        return usb_->SetLineProperty(c, wordLength, stopBits, parity);
    });
}

LinkStatus LibFtdiApi::SetFlowControl(FtdiHandle handle, std::uint16_t mode, std::uint8_t xon,
                                      std::uint8_t xoff) {
    // The D2XX modes are the chip's own values: none, RTS/CTS, DTR/DSR, XON/XOFF.
    if (mode != 0x0000 && mode != 0x0100 && mode != 0x0200 && mode != 0x0400)
        return status::InvalidParameter;
    return Locked(handle, [&](FtdiUsb::Chip c) { return usb_->SetFlowControl(c, mode, xon, xoff); });
}

LinkStatus LibFtdiApi::SetTimeouts(FtdiHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    s->readMs = readMs;
    s->writeMs = writeMs;
    return status::Ok;
}

LinkStatus LibFtdiApi::SetDtr(FtdiHandle handle) {
    return Locked(handle, [&](FtdiUsb::Chip c) { return usb_->SetDtr(c, true); });
}
LinkStatus LibFtdiApi::ClrDtr(FtdiHandle handle) {
    return Locked(handle, [&](FtdiUsb::Chip c) { return usb_->SetDtr(c, false); });
}
LinkStatus LibFtdiApi::SetRts(FtdiHandle handle) {
    return Locked(handle, [&](FtdiUsb::Chip c) { return usb_->SetRts(c, true); });
}
LinkStatus LibFtdiApi::ClrRts(FtdiHandle handle) {
    return Locked(handle, [&](FtdiUsb::Chip c) { return usb_->SetRts(c, false); });
}

LinkStatus LibFtdiApi::Purge(FtdiHandle handle, std::uint32_t mask) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    if ((mask & 1) != 0) {
        std::lock_guard lock(s->rx);
        if (const Result r = usb_->PurgeRx(s->chip); r != Result::Ok) return Failed(*s, r);
    }
    if ((mask & 2) != 0) {
        std::lock_guard lock(s->tx);
        if (const Result r = usb_->PurgeTx(s->chip); r != Result::Ok) return Failed(*s, r);
    }
    return status::Ok;
}

LinkStatus LibFtdiApi::Read(FtdiHandle handle, std::uint8_t* buffer, std::uint32_t n,
                            std::uint32_t& got) {
    got = 0;
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    {
        std::lock_guard lock(s->readersMutex);
        ++s->readers;
    }
    LinkStatus st = status::Ok;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s->readMs.load());
    while (got < n && !s->ioCancelled) {
        // No transfer may outlast the read, and a cancel is looked at between
        // transfers: each is cut to the time left, at most kTransferMs.
        const int left = MsLeft(deadline);
        if (left == 0) break;
        const int want = static_cast<int>(std::min<std::uint32_t>(n - got, INT_MAX));
        int chunk = 0;
        Result r;
        {
            std::lock_guard lock(s->rx);
            r = usb_->Read(s->chip, buffer + got, want, std::min(left, kTransferMs), chunk);
        }
        if (r == Result::Timeout) continue;  // a chip that says nothing at all
        if (r != Result::Ok) {
            st = Failed(*s, r);
            break;
        }
        got += static_cast<std::uint32_t>(std::clamp(chunk, 0, want));
        // An idle chip answers at once with nothing; spare the bus a busy loop.
        if (chunk == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        // Notified under the lock: once it is let go, Close may free the session.
        std::lock_guard lock(s->readersMutex);
        --s->readers;
        s->readersLeft.notify_all();
    }
    return st;
}

void LibFtdiApi::SetIoCancelled(FtdiHandle handle, bool cancelled) {
    if (Session* s = SessionOf(handle)) s->ioCancelled.store(cancelled);
}

LinkStatus LibFtdiApi::Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) {
    written = 0;
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    if (n > INT_MAX) return status::InvalidParameter;
    // Held for the whole frame: frames never interleave. A transfer that times
    // out reports what went out, so the next one goes on from there; between
    // transfers a cancel is looked at. Out of time or cancelled, the driver's
    // answer is status 0 and what went out.
    std::lock_guard lock(s->tx);
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s->writeMs.load());
    while (written < n && !s->ioCancelled) {
        const int left = MsLeft(deadline);
        if (left == 0) break;
        const int want = static_cast<int>(n - written);
        int sent = 0;
        const Result r =
            usb_->Write(s->chip, bytes + written, want, std::min(left, kTransferMs), sent);
        written += static_cast<std::uint32_t>(std::clamp(sent, 0, want));
        if (r != Result::Ok && r != Result::Timeout) return Failed(*s, r);
    }
    return status::Ok;
}

LinkStatus LibFtdiApi::Close(FtdiHandle handle) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    // A read in progress on another thread ends after its current transfer.
    s->ioCancelled = true;
    {
        std::unique_lock lock(s->readersMutex);
        s->readersLeft.wait(lock, [s] { return s->readers == 0; });
    }
    {
        std::scoped_lock lock(s->rx, s->tx);
        usb_->Close(s->chip);
    }
    delete s;
    return status::Ok;
}

LinkStatus LibFtdiApi::CyclePort(FtdiHandle handle) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    std::scoped_lock lock(s->rx, s->tx);
    return OnDevice(usb_->ResetPort(s->chip));
}

OpenFailure LibFtdiApi::DriverProblem() {
    // Asked afresh each time: libusb starts or fails per scan, never once for the run.
    std::lock_guard lock(listMutex_);
    std::vector<FtdiUsb::Found> found;
    if (usb_->Scan(found) == Result::NoDevice) return {"the USB library could not start", ""};
    return {};
}

LinkStatus LibFtdiApi::CreateDeviceInfoList(std::uint32_t& count) {
    std::vector<Entry> entries;
    LinkStatus st = status::Ok;
    std::lock_guard lock(listMutex_);
    std::vector<FtdiUsb::Found> found;
    const Result scanned = usb_->Scan(found);
    // Without a working USB stack the list is simply empty.
    if (scanned != Result::Ok && scanned != Result::NoDevice) st = status::IoError;
    for (std::size_t i = 0; i < found.size(); ++i) {
        // A device whose strings we cannot read, or whose port a program has
        // open, is held elsewhere as far as the caller can act on it.
        const bool held = !found[i].readable || usb_->PortHeld(i);
        entries.push_back({held ? ftdi::FlagOpened : 0u, found[i].serial});
    }
    list_ = std::move(entries);
    count = static_cast<std::uint32_t>(list_.size());
    return st;
}

LinkStatus LibFtdiApi::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                           std::string& serial) {
    std::lock_guard lock(listMutex_);
    if (index >= list_.size()) return status::DeviceNotFound;
    flags = list_[index].flags;
    serial = list_[index].serial;
    return status::Ok;
}

}  // namespace linamp
