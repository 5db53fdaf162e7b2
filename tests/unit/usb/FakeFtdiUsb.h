/*
 * Keeps the USB state in memory and logs the calls made on it, so a test can drive the code above
 * with no hardware. A test fills the public fields first. Open then hands out a pointer into
 * devices as the chip, and Close takes that pointer back, so the vector must not grow or be
 * replaced while a chip is open. The logs and the bound flags are shared between threads under m_,
 * while the scripts run outside it.
 */
#pragma once
// A scripted FtdiUsb: devices with their kernel driver bound or not, reads and
// writes answered by the test, every transfer's timeout noted.

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "link/usb/FtdiUsb.h"

namespace linamp::test {

class FakeFtdiUsb : public FtdiUsb {
public:
    struct Device {
        std::string serial;
        bool readable = true;
        bool portHeld = false;  // a program has its ttyUSB open
        Result open = Result::Ok;
        bool driverBound = true;  // the kernel's serial driver
    };
    using ReadScript = std::function<Result(int transfer, int timeoutMs, std::uint8_t* buffer,
                                            int n, int& got)>;
    using WriteScript = std::function<Result(int n, int timeoutMs, int& sent)>;

    std::vector<Device> devices;
    Result scan = Result::Ok;
    ReadScript onRead;    // default: Ok with nothing
    WriteScript onWrite;  // default: all sent
    Result control = Result::Ok;  // every chip setting

    std::vector<std::string> Ops() const { std::lock_guard l(m_); return ops_; }
    std::vector<int> ReadTimeouts() const { std::lock_guard l(m_); return readTimeouts_; }
    std::vector<int> WriteTimeouts() const { std::lock_guard l(m_); return writeTimeouts_; }
    bool Bound(std::size_t i) const { std::lock_guard l(m_); return devices[i].driverBound; }

    // Keeps the order of devices, so an index into found also fits Open and PortHeld. The node
    // number is the position plus 2: the first device becomes /dev/bus/usb/001/002. The list is
    // filled even when the scripted result is a failure.
    Result Scan(std::vector<Found>& found) override {
        Op("Scan");
        found.clear();
        for (const Device& d : devices)
            found.push_back({d.readable ? d.serial : std::string(), d.readable, "/dev/bus/usb/001/00" + std::to_string(found.size() + 2)});
        return scan;
    }
    // Leaves no entry in the log, and an index past the end counts as not held.
    std::optional<DeviceHolder> PortHeld(std::size_t i) override {
        if (i >= devices.size() || !devices[i].portHeld) return std::nullopt;
        return DeviceHolder{4242, "minicom"};
    }
    Result Open(std::size_t i, Chip& chip) override {
        // Logged before the outcome is known, so a refused open shows in Ops() too. On refusal
        // chip and driverBound stay as they were.
        Op("Open " + std::to_string(i));
        if (devices[i].open != Result::Ok) return devices[i].open;
        std::lock_guard l(m_);
        devices[i].driverBound = false;  // detached while we hold it
        chip = &devices[i];
        return Result::Ok;
    }
    void Close(Chip chip) override {
        Op("Close");
        std::lock_guard l(m_);
        static_cast<Device*>(chip)->driverBound = true;
    }
    Result Read(Chip, std::uint8_t* buffer, int n, int timeoutMs, int& got) override {
        int transfer;
        {
            std::lock_guard l(m_);
            ops_.push_back("Read");
            readTimeouts_.push_back(timeoutMs);
            // Counted after the push, so the first read is transfer 1.
            transfer = static_cast<int>(readTimeouts_.size());
        }
        got = 0;
        // Called with m_ released: a script that hangs here must not hold up a Write or the log
        // getters on another thread.
        return onRead ? onRead(transfer, timeoutMs, buffer, n, got) : Result::Ok;
    }
    Result Write(Chip, const std::uint8_t*, int n, int timeoutMs, int& sent) override {
        {
            std::lock_guard l(m_);
            ops_.push_back("Write");
            writeTimeouts_.push_back(timeoutMs);
        }
        // Preset to everything sent, so a script that reports a failure has to lower the count
        // itself.
        sent = n;
        return onWrite ? onWrite(n, timeoutMs, sent) : Result::Ok;
    }
    Result ResetChip(Chip) override { return Control("ResetChip"); }
    Result SetBaudRate(Chip, int) override { return Control("SetBaudRate"); }
    Result SetLineProperty(Chip, int, int, int) override { return Control("SetLineProperty"); }
    Result SetFlowControl(Chip, int, std::uint8_t, std::uint8_t) override { return Control("SetFlowControl"); }
    Result SetLatencyTimer(Chip, int) override { return Control("SetLatencyTimer"); }
    Result SetDtr(Chip, bool) override { return Control("SetDtr"); }
    Result SetRts(Chip, bool) override { return Control("SetRts"); }
    Result PurgeRx(Chip) override { return Control("PurgeRx"); }
    Result PurgeTx(Chip) override { return Control("PurgeTx"); }
    Result ResetPort(Chip) override { return Control("ResetPort"); }

private:
    // Takes m_ itself, and the mutex is not recursive, so callers log first and lock afterwards.
    void Op(std::string op) { std::lock_guard l(m_); ops_.push_back(std::move(op)); }
    Result Control(const char* op) { Op(op); return control; }

    mutable std::mutex m_;
    std::vector<std::string> ops_;
    std::vector<int> readTimeouts_, writeTimeouts_;
};

}  // namespace linamp::test
