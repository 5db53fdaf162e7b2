#pragma once
// The simulator on a pseudo-terminal: moves bytes between the pty master
// and the SimDevice in the shared server loop. The slave is held open and in
// raw mode, so the terminal always finds an 8-bit clean line.

#include <iosfwd>
#include <string>

#include "ComPortLink.h"
#include "ServerLoop.h"
#include "SimDevice.h"

namespace ampsim {

struct ServerOptions : LoopOptions {
    int com = 0;  // create the comN link when non-zero
};

class PtyServer : public ServerLoop {
public:
    PtyServer(SimDevice& device, const Clock& clock, ServerOptions options, std::ostream& out);
    ~PtyServer() override;

    // Opens the pty (and the log and the comN link); prints "pty: <slave>"
    // and, with a COM number, "com: <link>".
    bool Start(std::string& error) override;

    const std::string& SlavePath() const { return slavePath_; }

private:
    bool OpenPty(std::string& error);
    void ClosePty();
    void Watch(std::vector<pollfd>& fds) override;
    void Serve(std::span<const pollfd> ready) override;
    void HangUp() override;
    void Send(const std::uint8_t* bytes, std::size_t n) override;

    const int com_;
    ComPortLink comLink_;
    int master_ = -1, slave_ = -1;
    std::string slavePath_;
};

}  // namespace ampsim
