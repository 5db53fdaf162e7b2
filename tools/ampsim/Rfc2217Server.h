#pragma once
// The simulator as an RFC 2217 server on TCP: the amplifier's serial line as
// a network COM port, one client at a time. Unlike a pty behind ser2net it
// sees the client's SET-CONTROL, so the ON pulse's DTR and RTS reach the
// model. A hang-up fault closes the client's connection; a client that goes
// away leaves both lines released, as a port closed at the far end would.

#include <atomic>
#include <iosfwd>
#include <string>

#include "Console.h"
#include "FrameLog.h"
#include "LineInput.h"
#include "PtyServer.h"
#include "SimDevice.h"
#include "link/net/Telnet.h"

namespace ampsim {

class Rfc2217Server {
public:
    // listen: "HOST:PORT"; port 0 picks a free one.
    Rfc2217Server(SimDevice& device, const Clock& clock, ServerOptions options, std::string listen,
                  std::ostream& out);
    ~Rfc2217Server();
    Rfc2217Server(const Rfc2217Server&) = delete;
    Rfc2217Server& operator=(const Rfc2217Server&) = delete;

    // Listens and prints "rfc2217: HOST:PORT" with the port in use.
    bool Start(std::string& error);
    void Run();
    // Async-signal-safe.
    void RequestStop();

    int Port() const { return port_; }

private:
    void Accept();
    void Drop(const char* why);
    void ServeClient();
    void ServeConsole();
    void Handle(const linamp::telnet::Event& event);
    void SendRaw(const linamp::telnet::Bytes& bytes);
    void Flush();

    SimDevice& device_;
    const Clock& clock_;
    ServerOptions options_;
    std::string listenAt_;
    std::ostream& out_;
    Console console_;
    FrameLog log_;
    int listen_ = -1, client_ = -1;
    int wake_[2] = {-1, -1};
    int port_ = 0;
    linamp::telnet::Parser parser_;
    ConsoleLines consoleLines_;
    bool consoleOpen_ = false;
    PacedInbox inbox_;
    std::atomic<bool> stop_{false};
};

}  // namespace ampsim
