// FtdiUsb over libftdi1 and libusb. Only what must touch the library lives
// here; the rules are LibFtdiApi's.
#include <dirent.h>
#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "link/UucpLock.h"
#include "link/usb/FtdiUsb.h"

namespace linamp {
namespace {

using Result = FtdiUsb::Result;

Result FromLibusb(int r) {
    switch (r) {
    case LIBUSB_SUCCESS: return Result::Ok;
    case LIBUSB_ERROR_TIMEOUT: return Result::Timeout;
    case LIBUSB_ERROR_NO_DEVICE: return Result::NoDevice;
    case LIBUSB_ERROR_BUSY: return Result::Busy;
    case LIBUSB_ERROR_ACCESS: return Result::NoPermission;
    default: return Result::Failed;
    }
}

Result FromFtdi(int r) {
    return r < 0 ? Result::Failed : Result::Ok;
}

ftdi_context* Ctx(FtdiUsb::Chip chip) {
    return static_cast<ftdi_context*>(chip);
}

std::string NodeOf(libusb_device* dev) {
    char node[64];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03u/%03u", libusb_get_bus_number(dev),
                  libusb_get_device_address(dev));
    return node;
}

// The ttyUSBn the kernel's driver made for the device's first interface, or "".
std::string TtyOf(libusb_device* dev) {
    std::uint8_t ports[8];
    const int depth = libusb_get_port_numbers(dev, ports, sizeof ports);
    if (depth <= 0) return {};
    std::string name = std::to_string(libusb_get_bus_number(dev)) + "-";
    for (int i = 0; i < depth; ++i) name += (i ? "." : "") + std::to_string(ports[i]);
    const std::string dir = "/sys/bus/usb/devices/" + name + ":1.0";
    std::string tty;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind("ttyUSB", 0) == 0) tty = e->d_name;
        ::closedir(d);
    }
    return tty;
}

// A terminal program announces itself with a UUCP lock; any other shows as an
// open descriptor in /proc (of the processes we may look at).
std::optional<DeviceHolder> TtyHolder(const std::string& tty) {
    const std::string path = "/dev/" + tty;
    if (const auto pid = UucpLock().Holder(path)) return DeviceHolder{*pid, ProcessName(*pid)};
    return FindDeviceHolder(path);
}

class LibFtdiUsb : public FtdiUsb {
public:
    ~LibFtdiUsb() override { Forget(); }

    Result Scan(std::vector<Found>& found) override {
        Forget();
        found.clear();
        ctx_ = ftdi_new();
        // Without a working USB stack no device can answer.
        if (ctx_ == nullptr) return Result::NoDevice;
        if (ftdi_usb_find_all(ctx_, &list_, 0, 0) < 0) return Result::Failed;
        for (ftdi_device_list* d = list_; d != nullptr; d = d->next) {
            char serial[32] = {};
            Found f;
            f.readable =
                ftdi_usb_get_strings(ctx_, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) == 0;
            if (f.readable) f.serial = serial;
            f.node = NodeOf(d->dev);
            found.push_back(std::move(f));
            devices_.push_back(d->dev);
        }
        return Result::Ok;
    }

    std::optional<DeviceHolder> PortHeld(std::size_t index) override {
        if (index >= devices_.size()) return std::nullopt;
        const std::string tty = TtyOf(devices_[index]);
        if (tty.empty()) return std::nullopt;
        return TtyHolder(tty);
    }

    Result Open(std::size_t index, Chip& chip) override {
        chip = nullptr;
        if (index >= devices_.size()) return Result::NoDevice;
        ftdi_context* ctx = ftdi_new();
        if (ctx == nullptr) return Result::Failed;
        // libftdi's default unbinds the kernel's driver for good, even from a
        // port in use; this mode lets libusb unbind it at claim and bind it
        // again when we release the device.
        ctx->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
        // The listed device belongs to the list's libusb context; the open one
        // must live in its own, so it is found again there by its place on the bus.
        const std::uint8_t bus = libusb_get_bus_number(devices_[index]);
        const std::uint8_t address = libusb_get_device_address(devices_[index]);
        ftdi_device_list* list = nullptr;
        int r = -4;
        if (ftdi_usb_find_all(ctx, &list, 0, 0) >= 0)
            for (ftdi_device_list* d = list; d != nullptr; d = d->next)
                if (libusb_get_bus_number(d->dev) == bus &&
                    libusb_get_device_address(d->dev) == address)
                    r = ftdi_usb_open_dev(ctx, d->dev);
        ftdi_list_free(&list);
        if (r == 0) {
            chip = ctx;
            return Result::Ok;
        }
        ftdi_free(ctx);
        switch (r) {
        case -8: return Result::NoPermission;
        case -3:
        case -5: return Result::Busy;  // claimed by another program
        case -4: {
            // libusb_open failed; the node tells whether we may open it at all.
            const std::string node = NodeOf(devices_[index]);
            if (::access(node.c_str(), F_OK) != 0) return Result::NoDevice;
            if (::access(node.c_str(), R_OK | W_OK) != 0) return Result::NoPermission;
            return Result::Failed;
        }
        default: return Result::Failed;
        }
    }

    void Close(Chip chip) override {
        // Releasing the interface binds the kernel's driver again.
        ftdi_usb_close(Ctx(chip));
        ftdi_free(Ctx(chip));
    }

    Result Read(Chip chip, std::uint8_t* buffer, int n, int timeoutMs, int& got) override {
        got = 0;
        Ctx(chip)->usb_read_timeout = timeoutMs;
        const int r = ftdi_read_data(Ctx(chip), buffer, n);
        if (r >= 0) {
            got = r;
            return Result::Ok;
        }
        return FromLibusb(r);
    }

    Result Write(Chip chip, const std::uint8_t* bytes, int n, int timeoutMs, int& sent) override {
        // Straight to libusb, which may run beside a read on the other
        // endpoint; ftdi_write_data would lose the count of a timed-out write.
        sent = 0;
        ftdi_context* ctx = Ctx(chip);
        if (ctx->usb_dev == nullptr) return Result::NoDevice;
        const int r = libusb_bulk_transfer(ctx->usb_dev, static_cast<unsigned char>(ctx->in_ep),
                                           const_cast<std::uint8_t*>(bytes), n, &sent,
                                           static_cast<unsigned>(timeoutMs));
        return FromLibusb(r);
    }

    Result ResetChip(Chip chip) override { return FromFtdi(ftdi_usb_reset(Ctx(chip))); }
    Result SetBaudRate(Chip chip, int baud) override {
        const int r = ftdi_set_baudrate(Ctx(chip), baud);
        return r == -1 ? Result::Invalid : FromFtdi(r);
    }
    Result SetLineProperty(Chip chip, int bits, int stopBits, int parity) override {
        // The D2XX codes and libftdi's enumerators share their values.
        return FromFtdi(ftdi_set_line_property(Ctx(chip), static_cast<ftdi_bits_type>(bits),
                                               static_cast<ftdi_stopbits_type>(stopBits),
                                               static_cast<ftdi_parity_type>(parity)));
    }
    Result SetFlowControl(Chip chip, int mode, std::uint8_t xon, std::uint8_t xoff) override {
        if (mode == SIO_XON_XOFF_HS) return FromFtdi(ftdi_setflowctrl_xonxoff(Ctx(chip), xon, xoff));
        return FromFtdi(ftdi_setflowctrl(Ctx(chip), mode));
    }
    Result SetLatencyTimer(Chip chip, int ms) override {
        return FromFtdi(ftdi_set_latency_timer(Ctx(chip), static_cast<unsigned char>(ms)));
    }
    Result SetDtr(Chip chip, bool on) override { return FromFtdi(ftdi_setdtr(Ctx(chip), on ? 1 : 0)); }
    Result SetRts(Chip chip, bool on) override { return FromFtdi(ftdi_setrts(Ctx(chip), on ? 1 : 0)); }
    Result PurgeRx(Chip chip) override { return FromFtdi(ftdi_tciflush(Ctx(chip))); }
    Result PurgeTx(Chip chip) override { return FromFtdi(ftdi_tcoflush(Ctx(chip))); }
    Result ResetPort(Chip chip) override {
        // A USB port reset makes the device enumerate again (ftdi_usb_reset
        // only resets the chip's UART: that is ResetChip).
        ftdi_context* ctx = Ctx(chip);
        if (ctx->usb_dev == nullptr) return Result::Ok;
        const int r = libusb_reset_device(ctx->usb_dev);
        // NOT_FOUND: it came back as a new device, which is the point.
        return r == 0 || r == LIBUSB_ERROR_NOT_FOUND ? Result::Ok : Result::Failed;
    }

private:
    void Forget() {
        devices_.clear();
        if (list_ != nullptr) ftdi_list_free(&list_);
        list_ = nullptr;
        if (ctx_ != nullptr) ftdi_free(ctx_);
        ctx_ = nullptr;
    }

    ftdi_context* ctx_ = nullptr;
    ftdi_device_list* list_ = nullptr;
    std::vector<libusb_device*> devices_;
};

}  // namespace

std::unique_ptr<FtdiUsb> MakeLibFtdiUsb() {
    return std::make_unique<LibFtdiUsb>();
}

}  // namespace linamp
