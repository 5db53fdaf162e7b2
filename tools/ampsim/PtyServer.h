#pragma once
// The simulator on a pseudo-terminal: a poll() loop that moves bytes between
// the pty master and the SimDevice, runs console lines from an input stream,
// and releases paced replies on time. The slave is held open and in raw mode,
// so the terminal always finds an 8-bit clean line.

#include <atomic>
#include <deque>
#include <iosfwd>
#include <memory>
#include <string>

#include "ComPortLink.h"
#include "Console.h"
#include "LineInput.h"
#include "FrameLog.h"
#include "SimDevice.h"

namespace ampsim {

struct ServerOptions {
    int com = 0;          // create the comN link when non-zero
    std::string logPath;  // --log
    bool stay = false;    // end of console input does not end the server
    int consoleFd = 0;    // -1: no console
    bool paceInput = false;  // received bytes reach the device at 115200 baud
    // Readable ends the loop (the stop signals' signalfd); -1: none.
    int stopFd = -1;
};

class PtyServer {
public:
    PtyServer(SimDevice& device, const Clock& clock, ServerOptions options, std::ostream& out);
    ~PtyServer();
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Opens the pty (and the log and the comN link); prints "pty: <slave>"
    // and, with a COM number, "com: <link>".
    bool Start(std::string& error);
    // Serves until quit, end of console input (unless stay), or RequestStop.
    void Run();
    // Async-signal-safe: ends Run from a signal handler or another thread.
    void RequestStop();

    const std::string& SlavePath() const { return slavePath_; }

private:
    bool OpenPty(std::string& error);
    void ClosePty();
    void HangUp();
    void ServeMaster();
    void ServeConsole();
    void Flush();

    SimDevice& device_;
    const Clock& clock_;
    ServerOptions options_;
    std::ostream& out_;
    Console console_;
    FrameLog log_;
    ComPortLink comLink_;
    int master_ = -1, slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string slavePath_;
    ConsoleLines consoleLines_;
    bool consoleOpen_ = false;
    // Paced input: what the pty delivered at once, each read due when its
    // last byte would have come over the line.
    PacedInbox inbox_;
    std::atomic<bool> stop_{false};
};

}  // namespace ampsim
