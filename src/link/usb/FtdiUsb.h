#pragma once
// The libftdi and libusb calls LibFtdiApi makes, as narrow as they go. No FTDI
// device exists on a build machine, so LibFtdiApi's own rules (statuses,
// timeouts, cancel, who may open what) are tested over a fake of this.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/DeviceAccess.h"

namespace linamp {

class FtdiUsb {
public:
    enum class Result { Ok, Timeout, NoDevice, Busy, NoPermission, Invalid, Failed };
    using Chip = void*;  // one open device
    struct Found {
        std::string serial;
        bool readable = false;  // its strings could be read (else: no permission, or held)
        std::string node;       // the USB device node, for messages
    };

    virtual ~FtdiUsb() = default;

    // Lists the attached FTDI devices. Open and PortHeld refer to this list
    // until the next Scan.
    virtual Result Scan(std::vector<Found>& found) = 0;
    // The program that has the kernel's serial port of entry i open, if any.
    virtual std::optional<DeviceHolder> PortHeld(std::size_t index) = 0;
    // Opens entry i. The kernel's serial driver is unbound only while we hold
    // the device: Close binds it again.
    virtual Result Open(std::size_t index, Chip& chip) = 0;
    virtual void Close(Chip chip) = 0;

    // One USB transfer each, never longer than timeoutMs. Read may deliver
    // nothing with Ok; Write reports what went out even on Timeout.
    virtual Result Read(Chip chip, std::uint8_t* buffer, int n, int timeoutMs, int& got) = 0;
    virtual Result Write(Chip chip, const std::uint8_t* bytes, int n, int timeoutMs,
                         int& sent) = 0;

    virtual Result ResetChip(Chip chip) = 0;
    virtual Result SetBaudRate(Chip chip, int baud) = 0;
    virtual Result SetLineProperty(Chip chip, int bits, int stopBits, int parity) = 0;
    virtual Result SetFlowControl(Chip chip, int mode, std::uint8_t xon, std::uint8_t xoff) = 0;
    virtual Result SetLatencyTimer(Chip chip, int ms) = 0;
    virtual Result SetDtr(Chip chip, bool on) = 0;
    virtual Result SetRts(Chip chip, bool on) = 0;
    virtual Result PurgeRx(Chip chip) = 0;
    virtual Result PurgeTx(Chip chip) = 0;
    // The device leaves the bus and enumerates again.
    virtual Result ResetPort(Chip chip) = 0;
};

// The real one, over libftdi1 and libusb.
std::unique_ptr<FtdiUsb> MakeLibFtdiUsb();

}  // namespace linamp
