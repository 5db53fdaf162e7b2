#pragma once
// Another process holding devices open: a forked child that first lets go of
// every descriptor it inherited (a pty master among them would make it the
// far end of the line), runs `open`, says so, and waits to be killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace linamp::test {

class ChildHolding {
public:
    explicit ChildHolding(const std::function<void()>& open) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close_range(3, static_cast<unsigned>(ready[1]) - 1, 0);
            ::close_range(static_cast<unsigned>(ready[1]) + 1, ~0U, 0);
            open();
            const char c = 1;
            [[maybe_unused]] auto n = ::write(ready[1], &c, 1);
            for (;;) ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        if (pid_ < 0 || ::read(ready[0], &c, 1) != 1) pid_ = -1;
        ::close(ready[0]);
    }
    // The device at path, read and write, as a terminal program without a lock.
    explicit ChildHolding(const std::string& path)
        : ChildHolding([&] { ::open(path.c_str(), O_RDWR | O_NOCTTY); }) {}
    ~ChildHolding() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ChildHolding(const ChildHolding&) = delete;
    ChildHolding& operator=(const ChildHolding&) = delete;

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

}  // namespace linamp::test
