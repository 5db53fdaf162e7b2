#include "link/usb/LibFtdiApi.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <thread>

namespace linamp {
namespace {

// One open device. A libftdi context is not thread-safe: `io` serialises the
// single libftdi calls on it, never a whole read with its wait, so a write from
// another thread waits at most for one short poll.
struct Session {
    ftdi_context* ctx = nullptr;
    std::mutex io;
    std::atomic<std::uint32_t> readMs{300};
    std::atomic<bool> readCancelled{false};
};

Session* SessionOf(FtdiHandle handle) {
    return static_cast<Session*>(handle);
}

// The chip holds back a short packet for its latency time; the 16 ms default
// would slow every request/reply exchange.
constexpr unsigned char kLatencyMs = 2;

std::string SerialOf(ftdi_context* ctx, libusb_device* dev, bool& readable) {
    char serial[ftdi::SerialMax + 1] = {};
    readable = ftdi_usb_get_strings(ctx, dev, nullptr, 0, nullptr, 0, serial, sizeof serial) == 0;
    return readable ? std::string(serial) : std::string();
}

// Runs one libftdi call on an open session; any negative result is a failed
// transfer as far as the caller can tell.
template <class Call>
LinkStatus Locked(FtdiHandle handle, Call&& call) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    std::lock_guard lock(s->io);
    return call(s->ctx) < 0 ? status::IoError : status::Ok;
}

}  // namespace

LinkStatus LibFtdiApi::OpenMatching(long index, const std::string& serial, FtdiHandle& handle) {
    handle = nullptr;
    ftdi_context* ctx = ftdi_new();
    // Without a working USB stack no device can answer.
    if (ctx == nullptr) return status::DeviceNotFound;

    ftdi_device_list* list = nullptr;
    LinkStatus st =
        ftdi_usb_find_all(ctx, &list, 0, 0) < 0 ? status::IoError : status::DeviceNotFound;
    long i = 0;
    for (ftdi_device_list* d = list; d != nullptr && st == status::DeviceNotFound;
         d = d->next, ++i) {
        if (index >= 0) {
            if (i != index) continue;
        } else {
            bool readable = false;
            if (SerialOf(ctx, d->dev, readable) != serial || !readable) continue;
        }
        // Open failures past this point mean the device is there but not ours:
        // held by another program, no permission, or its driver cannot be detached.
        st = ftdi_usb_open_dev(ctx, d->dev) == 0 ? status::Ok : status::DeviceNotOpened;
    }
    ftdi_list_free(&list);
    if (st != status::Ok) {
        ftdi_free(ctx);
        return st;
    }
    // A failure here leaves a slow but working link; Configure's steps would
    // catch a device that does not answer at all.
    ftdi_set_latency_timer(ctx, kLatencyMs);
    auto* session = new Session;
    session->ctx = ctx;
    handle = session;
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
    return Locked(handle, [](ftdi_context* c) { return ftdi_usb_reset(c); });
}

LinkStatus LibFtdiApi::SetBaudRate(FtdiHandle handle, std::uint32_t baud) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    constexpr LinkStatus kInvalidBaudRate = 7;
    if (baud == 0 || baud > INT_MAX) return kInvalidBaudRate;
    std::lock_guard lock(s->io);
    const int r = ftdi_set_baudrate(s->ctx, static_cast<int>(baud));
    if (r == -1) return kInvalidBaudRate;
    return r < 0 ? status::IoError : status::Ok;
}

LinkStatus LibFtdiApi::SetDataCharacteristics(FtdiHandle handle, std::uint8_t wordLength,
                                              std::uint8_t stopBits, std::uint8_t parity) {
    if (wordLength != 7 && wordLength != 8) return status::InvalidParameter;
    if (stopBits > 2 || parity > 4) return status::InvalidParameter;
    // The D2XX codes and libftdi's enumerators share their values.
    return Locked(handle, [&](ftdi_context* c) {
        return ftdi_set_line_property(c, static_cast<ftdi_bits_type>(wordLength),
                                      static_cast<ftdi_stopbits_type>(stopBits),
                                      static_cast<ftdi_parity_type>(parity));
    });
}

LinkStatus LibFtdiApi::SetFlowControl(FtdiHandle handle, std::uint16_t mode, std::uint8_t xon,
                                      std::uint8_t xoff) {
    // The D2XX modes are the chip's own flow-control values.
    if (mode == SIO_XON_XOFF_HS)
        return Locked(handle,
                      [&](ftdi_context* c) { return ftdi_setflowctrl_xonxoff(c, xon, xoff); });
    if (mode != SIO_DISABLE_FLOW_CTRL && mode != SIO_RTS_CTS_HS && mode != SIO_DTR_DSR_HS)
        return status::InvalidParameter;
    return Locked(handle, [&](ftdi_context* c) { return ftdi_setflowctrl(c, mode); });
}

LinkStatus LibFtdiApi::SetTimeouts(FtdiHandle handle, std::uint32_t readMs, std::uint32_t writeMs) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    s->readMs = readMs;
    std::lock_guard lock(s->io);
    s->ctx->usb_write_timeout = static_cast<int>(std::min<std::uint32_t>(writeMs, INT_MAX));
    return status::Ok;
}

LinkStatus LibFtdiApi::SetDtr(FtdiHandle handle) {
    return Locked(handle, [](ftdi_context* c) { return ftdi_setdtr(c, 1); });
}
LinkStatus LibFtdiApi::ClrDtr(FtdiHandle handle) {
    return Locked(handle, [](ftdi_context* c) { return ftdi_setdtr(c, 0); });
}
LinkStatus LibFtdiApi::SetRts(FtdiHandle handle) {
    return Locked(handle, [](ftdi_context* c) { return ftdi_setrts(c, 1); });
}
LinkStatus LibFtdiApi::ClrRts(FtdiHandle handle) {
    return Locked(handle, [](ftdi_context* c) { return ftdi_setrts(c, 0); });
}

LinkStatus LibFtdiApi::Purge(FtdiHandle handle, std::uint32_t mask) {
    return Locked(handle, [&](ftdi_context* c) {
        if ((mask & 1) != 0 && ftdi_tciflush(c) < 0) return -1;
        if ((mask & 2) != 0 && ftdi_tcoflush(c) < 0) return -1;
        return 0;
    });
}

LinkStatus LibFtdiApi::Read(FtdiHandle handle, std::uint8_t* buffer, std::uint32_t n,
                            std::uint32_t& got) {
    using Clock = std::chrono::steady_clock;
    got = 0;
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(s->readMs.load());
    while (got < n && !s->readCancelled.load()) {
        const int want = static_cast<int>(std::min<std::uint32_t>(n - got, INT_MAX));
        int r = 0;
        {
            std::lock_guard lock(s->io);
            r = ftdi_read_data(s->ctx, buffer + got, want);
        }
        if (r < 0) return status::IoError;
        got += static_cast<std::uint32_t>(std::min(r, want));
        if (got >= n || Clock::now() >= deadline) break;
        if (r == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return status::Ok;
}

void LibFtdiApi::SetReadCancelled(FtdiHandle handle, bool cancelled) {
    if (Session* s = SessionOf(handle)) s->readCancelled.store(cancelled);
}

LinkStatus LibFtdiApi::Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) {
    written = 0;
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    if (n > INT_MAX) return status::InvalidParameter;
    std::lock_guard lock(s->io);
    const int r = ftdi_write_data(s->ctx, bytes, static_cast<int>(n));
    if (r < 0) return status::IoError;
    written = static_cast<std::uint32_t>(r);
    return status::Ok;
}

LinkStatus LibFtdiApi::Close(FtdiHandle handle) {
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    {
        std::lock_guard lock(s->io);
        ftdi_usb_close(s->ctx);
        ftdi_free(s->ctx);
    }
    delete s;
    return status::Ok;
}

LinkStatus LibFtdiApi::CyclePort(FtdiHandle handle) {
    // A USB port reset makes the device enumerate again. (ftdi_usb_reset only
    // resets the chip's UART: that is ResetDevice.)
    Session* s = SessionOf(handle);
    if (s == nullptr) return status::InvalidHandle;
    std::lock_guard lock(s->io);
    if (s->ctx->usb_dev == nullptr) return status::Ok;
    const int r = libusb_reset_device(s->ctx->usb_dev);
    // NOT_FOUND: it came back as a new device, which is the point.
    return r == 0 || r == LIBUSB_ERROR_NOT_FOUND ? status::Ok : status::IoError;
}

LinkStatus LibFtdiApi::CreateDeviceInfoList(std::uint32_t& count) {
    std::vector<Entry> entries;
    LinkStatus st = status::Ok;
    // Without a working USB stack the list is simply empty.
    if (ftdi_context* ctx = ftdi_new()) {
        ftdi_device_list* list = nullptr;
        if (ftdi_usb_find_all(ctx, &list, 0, 0) < 0) st = status::IoError;
        for (ftdi_device_list* d = list; d != nullptr; d = d->next) {
            bool readable = false;
            std::string serial = SerialOf(ctx, d->dev, readable);
            // A device we cannot even read the strings of is held elsewhere as
            // far as the caller can act on it.
            entries.push_back({readable ? 0u : ftdi::FlagOpened, std::move(serial)});
        }
        ftdi_list_free(&list);
        ftdi_free(ctx);
    }
    std::lock_guard lock(listMutex_);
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
