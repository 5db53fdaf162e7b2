#pragma once
// The loop every simulator server runs: one ppoll() over the stop pipe, the
// stop signals, the console and the server's own descriptors, timed by the
// device's next paced reply byte and the next paced input; then received
// input reaches the device, a hang-up fault is the server's to act on, and
// what the device says goes out. The servers add only their descriptors.

#include <poll.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "Console.h"
#include "FrameLog.h"
#include "LineInput.h"
#include "SimDevice.h"

namespace ampsim {

struct LoopOptions {
    std::string logPath;     // --log
    bool stay = false;       // end of console input does not end the server
    int consoleFd = 0;       // -1: no console
    bool paceInput = false;  // received bytes reach the device at 115200 baud
    // Readable ends the loop (the stop signals' signalfd); -1: none.
    int stopFd = -1;
};

class ServerLoop {
public:
    ServerLoop(const ServerLoop&) = delete;
    ServerLoop& operator=(const ServerLoop&) = delete;

    // Opens what the server serves on and says where; false with why.
    virtual bool Start(std::string& error) = 0;
    // Serves until quit, end of console input (unless stay), or RequestStop.
    void Run();
    // Async-signal-safe: ends Run from a signal handler or another thread.
    void RequestStop();

protected:
    ServerLoop(SimDevice& device, const Clock& clock, const LoopOptions& options,
               std::ostream& out);
    virtual ~ServerLoop();

    // The start every server makes first: the stop pipe and the log.
    bool PrepareLoop(std::string& error);
    // The last step of a good start: the console is read from here on.
    void LoopReady();

    // The server's own descriptors; a negative fd is passed over.
    virtual void Watch(std::vector<pollfd>& fds) = 0;
    // What Watch added, in its order, with what poll saw on each.
    virtual void Serve(std::span<const pollfd> ready) = 0;
    // The device's hang-up fault.
    virtual void HangUp() = 0;
    // Bytes from the device. Nobody to take them: lost, as on a wire.
    virtual void Send(const std::uint8_t* bytes, std::size_t n) = 0;
    // The answer to one console line.
    virtual std::string ConsoleAnswer(const std::string& line) { return console_.Execute(line); }

    // Received bytes: to the device at once, or paced as the line carries them.
    void Receive(std::span<const std::uint8_t> bytes);
    void Stop() { stop_ = true; }

    SimDevice& device_;
    const Clock& clock_;
    std::ostream& out_;
    Console console_;
    FrameLog log_;
    PacedInbox inbox_;

private:
    void ServeConsole();
    void Flush();

    const LoopOptions loop_;
    int wake_[2] = {-1, -1};
    ConsoleLines consoleLines_;
    bool consoleOpen_ = false;
    std::atomic<bool> stop_{false};
};

}  // namespace ampsim
