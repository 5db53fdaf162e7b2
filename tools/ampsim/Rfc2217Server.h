#pragma once
// The simulator as an RFC 2217 server on TCP: the amplifier's serial line as
// a network COM port, one client at a time. Unlike a pty behind ser2net it
// sees the client's SET-CONTROL, so the ON pulse's DTR and RTS reach the
// model. A hang-up fault closes the client's connection; a client that goes
// away leaves both lines released, as a port closed at the far end would.

#include <iosfwd>
#include <string>

#include "PtyServer.h"
#include "ServerLoop.h"
#include "SimDevice.h"
#include "link/net/Telnet.h"

namespace ampsim {

class Rfc2217Server : public ServerLoop {
public:
    // listen: "HOST:PORT"; port 0 picks a free one.
    Rfc2217Server(SimDevice& device, const Clock& clock, ServerOptions options, std::string listen,
                  std::ostream& out);
    ~Rfc2217Server() override;

    // Listens and prints "rfc2217: HOST:PORT" with the port in use.
    bool Start(std::string& error) override;

    int Port() const { return port_; }

private:
    void Watch(std::vector<pollfd>& fds) override;
    void Serve(std::span<const pollfd> ready) override;
    void HangUp() override { Drop("hung up"); }
    void Send(const std::uint8_t* bytes, std::size_t n) override;
    void Accept();
    void Drop(const char* why);
    void ServeClient();
    void Handle(const linamp::telnet::Event& event);
    void SendRaw(const linamp::telnet::Bytes& bytes);

    std::string listenAt_;
    int listen_ = -1, client_ = -1;
    int port_ = 0;
    linamp::telnet::Parser parser_;
};

}  // namespace ampsim
