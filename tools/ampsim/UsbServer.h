#pragma once
// The simulator as an FTDI device: in the shared server loop it serves the
// device's socket (protocol in link/usb/SimUsbWire.h) and moves bytes
// between the one open session and the SimDevice. Linamp_USB reaches it
// through SimFtdiApi; with a TCP
// address the same device is also served over TCP (the Windows stand-in
// driver's way in).

#include <sys/types.h>

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ServerLoop.h"
#include "SimDevice.h"
#include "link/usb/SimUsbWire.h"

namespace ampsim {

struct UsbOptions : LoopOptions {
    std::string serial;
    std::string description = "ORVANT linear amplifier";
    std::filesystem::path dir;  // empty: SimUsbDirectory()
    // Also serve over TCP there. No authentication: keep it on loopback.
    std::optional<linamp::simusb::TcpAddress> tcp;
};

class UsbServer : public ServerLoop {
public:
    UsbServer(SimDevice& device, const Clock& clock, UsbOptions options, std::ostream& out);
    ~UsbServer() override;

    // Listens on <dir>/<serial> and prints "usb: <socket path>". A socket left
    // by a killed simulator is replaced; a live one means that serial number
    // is served already, and Start fails. With a TCP address it also listens
    // there and prints "tcp: ADDRESS:PORT".
    bool Start(std::string& error) override;

    const std::filesystem::path& SocketPath() const { return path_; }
    // The console lines of the USB device itself (usb, elsewhere); handled is
    // false for any other line.
    std::string UsbCommand(std::string_view line, bool& handled);

private:
    struct Client {
        int fd = -1;
        bool stream = false;  // a TCP connection: line-framed packets
        bool holder = false;
        linamp::simusb::LineFramer in;
    };

    void Watch(std::vector<pollfd>& fds) override;
    void Serve(std::span<const pollfd> ready) override;
    void HangUp() override { Vanish(); }
    void Send(const std::uint8_t* bytes, std::size_t n) override;
    std::string ConsoleAnswer(const std::string& line) override;
    bool Listen(std::string& error);
    bool ListenTcp(std::string& error);
    void StopListening();
    void Vanish();
    void Accept(int listener, bool stream);
    void ServeClient(std::size_t index, short revents);
    void ServeStream(std::size_t index);
    // The reply to one packet, its number in front.
    std::string Reply(Client& client, std::string_view packet, bool truncated, int& pass);
    std::string Answer(Client& client, std::string_view request, int& pass);
    void EndSession();
    void DropClient(std::size_t index);

    UsbOptions options_;
    std::filesystem::path path_;
    dev_t socketDev_ = 0;
    ino_t socketIno_ = 0;
    int listen_ = -1;
    int tcpListen_ = -1;
    std::string tcpAt_;  // ADDRESS:PORT once listening
    bool open_ = false;  // a session holds the device
    std::string token_;  // a TCP session's: its data connection attaches with it
    int data_ = -1;      // where the open session's amplifier bytes go
    std::vector<Client> clients_;
    bool elsewhere_ = false;  // console: another program holds the device
    std::uint32_t baud_ = 9600, bits_ = 8, stopBits_ = 0, parity_ = 0, flow_ = 0;
};

}  // namespace ampsim
