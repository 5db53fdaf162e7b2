#pragma once
// SIGTERM, SIGINT and SIGHUP as a request on the main thread (the self-pipe):
// the handlers only write a byte, the event loop reads it.

#include <QTimer>
#include <csignal>
#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace linamp {

class SignalExit {
public:
    // Installs the handlers; one instance per process. A signal that was
    // ignored when the program started stays ignored, as nohup asks.
    SignalExit();
    // Restores the previous handlers and closes the pipe.
    ~SignalExit();
    SignalExit(const SignalExit&) = delete;
    SignalExit& operator=(const SignalExit&) = delete;

    // From the next pass of the event loop on, a signal (also one received
    // before) calls tryEnd, and again every 250 ms until it returns true.
    void Start(std::function<bool()> tryEnd);

private:
    void OnSignalled();
    void Attempt();

    int readFd_ = -1;
    int writeFd_ = -1;
    struct Previous {
        int signal;
        struct sigaction action;
    };
    std::vector<Previous> previous_;
    std::function<bool()> tryEnd_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer retry_;
};

}  // namespace linamp
