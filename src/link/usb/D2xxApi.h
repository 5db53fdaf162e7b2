#pragma once
// FtdiApi over FTDI's D2XX driver library on Windows (FTD2XX.DLL), loaded at
// run time and bound by ordinal through our own declarations. A machine
// without the driver still starts the program. Until the library has loaded,
// every open, listing and DriverProblem looks for it again (the program's
// folder, System32, the Windows folder, PATH; never the current folder), so
// a driver installed while the program runs is found at the next connect or
// Acquire; once loaded it stays until the program ends.
//
// Cancel: a D2XX read waits out its timeout, and nothing in the library ends
// it from another thread. So the driver gets the read timeout in slices of at
// most kSliceMs, and Read asks again until the timeout SetTimeouts was given
// has run out, all bytes are there, or a cancel is set: SetIoCancelled ends a
// waiting read within one slice. A read before any SetTimeouts is the
// driver's own. Writes keep the driver's write timeout; D2XX takes a write
// into the chip's buffer at once.
//
// Threads: the driver allows a write while another thread reads on the same
// handle; Load may run on any thread, once or again after a failure.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "link/usb/FtdiApi.h"

namespace linamp {

class D2xxApi : public FtdiApi {
public:
    static constexpr std::uint32_t kSliceMs = 50;

    D2xxApi();
    // library: the file to load instead of FTD2XX.DLL (UTF-8).
    explicit D2xxApi(std::string library);
    ~D2xxApi() override;
    D2xxApi(const D2xxApi&) = delete;
    D2xxApi& operator=(const D2xxApi&) = delete;

    // Loads the library and binds every function the link uses. False with
    // "reason; mend" when the file is missing, does not load or lacks one of
    // them; every call on a handle before a successful Load fails.
    bool Load(std::string& error);
    bool Loaded() const { return loaded_.load(std::memory_order_acquire); }
    OpenFailure DriverProblem() override;

    LinkStatus OpenByIndex(std::uint32_t index, FtdiHandle& handle) override;
    LinkStatus OpenBySerial(const std::string& serial, FtdiHandle& handle) override;
    OpenFailure LastOpenFailure() const override;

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
    struct Functions;

    // Loaded, or loaded now; else the reason is kept for LastOpenFailure.
    bool Ready();
    // Keeps why the library can't be used; false.
    bool Unusable(std::string reason, std::string& error);
    LinkStatus Opened(LinkStatus status, void* driverHandle, FtdiHandle& handle);
    void Remember(OpenFailure why);
    template <class Call>
    LinkStatus OnDevice(FtdiHandle handle, Call&& call) const;

    const std::string library_;
    std::unique_ptr<Functions> fn_;
    void* module_ = nullptr;  // HMODULE
    std::atomic<bool> loaded_{false};
    mutable std::mutex mutex_;  // Load; the last open failure
    OpenFailure lastFailure_;
    std::string unusable_;  // why the last Load failed
};

}  // namespace linamp
