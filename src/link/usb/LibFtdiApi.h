#pragma once
// FtdiApi over libftdi1 (Linux), through the FtdiUsb seam. Devices are the ones
// libftdi finds by default (vendor 0x0403 and its usual products), listed in
// libusb's order.
//
// What it keeps to on a real device:
//  - the kernel's serial driver is unbound only while we hold the device;
//  - a device another program holds is status 3, never taken over;
//  - no single USB transfer outlasts the time left of a read or write, and
//    both check their cancel between transfers of at most kTransferMs;
//  - a write that runs out of time or is cancelled reports status 0 and
//    what went out;
//  - Close and SetIoCancelled end a read in progress on another thread.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "link/usb/FtdiApi.h"
#include "link/usb/FtdiUsb.h"

namespace linamp {

class LibFtdiApi : public FtdiApi {
public:
    // The longest single transfer: how long a cancel or Close may wait.
    static constexpr int kTransferMs = 50;

    // note: told why an open failed, once per cause in a row (default: stderr).
    explicit LibFtdiApi(std::unique_ptr<FtdiUsb> usb = MakeLibFtdiUsb(),
                        std::function<void(const std::string&)> note = {});
    LibFtdiApi(const LibFtdiApi&) = delete;
    LibFtdiApi& operator=(const LibFtdiApi&) = delete;

    LinkStatus OpenByIndex(std::uint32_t index, FtdiHandle& handle) override;
    LinkStatus OpenBySerial(const std::string& serial, FtdiHandle& handle) override;
    OpenFailure LastOpenFailure() const override;
    OpenFailure LossReason(FtdiHandle handle) const override;
    OpenFailure DriverProblem() override;

    LinkStatus SetResetPipeRetryCount(FtdiHandle handle, std::uint32_t count) override;
    LinkStatus ResetDevice(FtdiHandle handle) override;
    LinkStatus SetBaudRate(FtdiHandle handle, std::uint32_t baud) override;
    LinkStatus SetDataCharacteristics(FtdiHandle handle, std::uint8_t wordLength,
                                      std::uint8_t stopBits, std::uint8_t parity) override;
    LinkStatus SetFlowControl(FtdiHandle handle, std::uint16_t mode, std::uint8_t xon,
                              std::uint8_t xoff) override;
    LinkStatus SetTimeouts(FtdiHandle handle, std::uint32_t readMs, std::uint32_t writeMs) override;

    LinkStatus SetDtr(FtdiHandle handle) override;
    LinkStatus ClrDtr(FtdiHandle handle) override;
    LinkStatus SetRts(FtdiHandle handle) override;
    LinkStatus ClrRts(FtdiHandle handle) override;

    LinkStatus Purge(FtdiHandle handle, std::uint32_t mask) override;
    LinkStatus Read(FtdiHandle handle, std::uint8_t* buffer, std::uint32_t n,
                    std::uint32_t& got) override;
    LinkStatus Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t n,
                     std::uint32_t& written) override;
    void SetIoCancelled(FtdiHandle handle, bool cancelled) override;

    LinkStatus Close(FtdiHandle handle) override;
    LinkStatus CyclePort(FtdiHandle handle) override;

    LinkStatus CreateDeviceInfoList(std::uint32_t& count) override;
    LinkStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                   std::string& serial) override;

private:
    struct Entry {
        std::uint32_t flags;
        std::string serial;
    };
    // index >= 0: that entry of the list; -1: the device whose serial is `serial`.
    LinkStatus OpenMatching(long index, const std::string& serial, FtdiHandle& handle);
    // Keeps why for LastOpenFailure and tells it (once per cause in a row).
    LinkStatus Refuse(LinkStatus status, OpenFailure why);

    std::unique_ptr<FtdiUsb> usb_;
    std::function<void(const std::string&)> note_;
    mutable std::mutex listMutex_;  // the seam's device list; the last note and failure
    std::vector<Entry> list_;
    std::string lastNote_;
    OpenFailure lastFailure_;
};

}  // namespace linamp
