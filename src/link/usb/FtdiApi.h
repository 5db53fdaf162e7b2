#pragma once
// The FTDI driver operations the USB link and the ID dialog need, shaped after
// D2XX: every call answers a D2XX status number (0 = OK). UsbLink talks to the
// chip only through this seam, so a test or simulator backend can stand in.
//
// Read semantics the link relies on: Read returns as soon as all n requested
// bytes are there, or when the read timeout set by SetTimeouts has run out,
// with what arrived so far (possibly nothing) and status 0. A non-zero status
// means the link itself failed.
//
// Threads: a backend accepts a Write on one thread while another thread is
// inside Read on the same handle, and never delays that Write by the Read's
// wait. The caller guarantees that Close is the last call on a handle.

#include <cstddef>
#include <cstdint>
#include <string>

#include "link/LinkStatus.h"
#include "link/OpenFailure.h"

namespace linamp {

// Opaque device handle, owned by the backend from a successful open to Close.
using FtdiHandle = void*;

namespace ftdi {
inline constexpr std::uint8_t Bits8 = 8;
inline constexpr std::uint8_t StopBits1 = 0;
inline constexpr std::uint8_t ParityNone = 0;
inline constexpr std::uint16_t FlowNone = 0x0000;
// Bit 0 of a device-list entry's flags: someone holds the device open.
inline constexpr std::uint32_t FlagOpened = 1;
// The driver fills a 32-byte serial-number buffer, terminator included.
inline constexpr std::size_t SerialMax = 31;
}  // namespace ftdi

class FtdiApi {
public:
    virtual ~FtdiApi() = default;

    virtual LinkStatus OpenByIndex(std::uint32_t index, FtdiHandle& handle) = 0;
    virtual LinkStatus OpenBySerial(const std::string& serial, FtdiHandle& handle) = 0;
    // Why the last open failed, as far as the backend can tell; nothing after
    // a success. Not a D2XX call: the operator's box says why.
    virtual OpenFailure LastOpenFailure() const { return {}; }
    // Why a call on this open handle failed, as far as the backend can tell.
    virtual OpenFailure LossReason(FtdiHandle) const { return {}; }
    // Why the driver itself can't be used now, looked for afresh by this call
    // (one installed since the last call is found); nothing when it can.
    virtual OpenFailure DriverProblem() { return {}; }

    virtual LinkStatus SetResetPipeRetryCount(FtdiHandle handle, std::uint32_t count) = 0;
    virtual LinkStatus ResetDevice(FtdiHandle handle) = 0;
    virtual LinkStatus SetBaudRate(FtdiHandle handle, std::uint32_t baud) = 0;
    virtual LinkStatus SetDataCharacteristics(FtdiHandle handle, std::uint8_t wordLength,
                                              std::uint8_t stopBits, std::uint8_t parity) = 0;
    virtual LinkStatus SetFlowControl(FtdiHandle handle, std::uint16_t mode, std::uint8_t xon,
                                      std::uint8_t xoff) = 0;
    virtual LinkStatus SetTimeouts(FtdiHandle handle, std::uint32_t readMs,
                                   std::uint32_t writeMs) = 0;

    virtual LinkStatus SetDtr(FtdiHandle handle) = 0;
    virtual LinkStatus ClrDtr(FtdiHandle handle) = 0;
    virtual LinkStatus SetRts(FtdiHandle handle) = 0;
    virtual LinkStatus ClrRts(FtdiHandle handle) = 0;

    // mask: 1 receive buffer, 2 transmit buffer.
    virtual LinkStatus Purge(FtdiHandle handle, std::uint32_t mask) = 0;
    virtual LinkStatus Read(FtdiHandle handle, std::uint8_t* buffer, std::uint32_t n,
                            std::uint32_t& got) = 0;
    virtual LinkStatus Write(FtdiHandle handle, const std::uint8_t* bytes, std::uint32_t n,
                             std::uint32_t& written) = 0;
    // While set (any thread), a Read or Write in progress or starting returns
    // soon with what it has, status 0. A backend that cannot cut a call short
    // ignores it, and its calls keep their timeouts.
    virtual void SetIoCancelled(FtdiHandle, bool) {}

    virtual LinkStatus Close(FtdiHandle handle) = 0;
    // The device drops off the bus and enumerates again; the handle is then
    // only good for Close.
    virtual LinkStatus CyclePort(FtdiHandle handle) = 0;

    // Enumeration needs no open handle. GetDeviceInfoDetail reads an entry of
    // the list the last CreateDeviceInfoList built.
    virtual LinkStatus CreateDeviceInfoList(std::uint32_t& count) = 0;
    virtual LinkStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                           std::string& serial) = 0;
};

}  // namespace linamp
