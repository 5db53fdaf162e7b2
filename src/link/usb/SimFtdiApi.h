#pragma once
// FtdiApi over the simulated FTDI devices that `ampsim --usb SERIAL` serves
// (protocol in SimUsbWire.h). Only ever picked on request, never in place of
// a real device. Devices are listed in the order of their serial numbers.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "link/usb/FtdiApi.h"

namespace linamp {

class SimFtdiApi : public FtdiApi {
public:
    // dir: where the devices' sockets are (default SimUsbDirectory()).
    explicit SimFtdiApi(std::filesystem::path dir = {});
    SimFtdiApi(const SimFtdiApi&) = delete;
    SimFtdiApi& operator=(const SimFtdiApi&) = delete;

    const std::filesystem::path& Directory() const { return dir_; }

    LinkStatus OpenByIndex(std::uint32_t index, FtdiHandle& handle) override;
    LinkStatus OpenBySerial(const std::string& serial, FtdiHandle& handle) override;
    OpenFailure LastOpenFailure() const override;
    OpenFailure LossReason(FtdiHandle handle) const override;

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
    // Reads waiting for bytes and writes waiting for their answer on this
    // handle now: what a test waits for before it cuts one short.
    int CallsWaiting(FtdiHandle handle) const;

    LinkStatus Close(FtdiHandle handle) override;
    LinkStatus CyclePort(FtdiHandle handle) override;

    LinkStatus CreateDeviceInfoList(std::uint32_t& count) override;
    LinkStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                   std::string& serial) override;

    struct Device {
        std::string socket;  // file name in Directory()
        std::uint32_t flags;
        std::string serial;
        std::string description;
    };
    // The devices that answer now.
    std::vector<Device> Scan() const;

private:
    LinkStatus OpenDevice(const Device& device, FtdiHandle& handle);
    LinkStatus Refuse(LinkStatus status, OpenFailure why);
    std::string Served(const std::vector<Device>& devices) const;

    const std::filesystem::path dir_;
    std::mutex listMutex_;
    std::vector<Device> list_;
    mutable std::mutex failureMutex_;
    OpenFailure lastFailure_;
};

}  // namespace linamp
