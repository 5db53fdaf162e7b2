/*
 * Opens the master side of a pseudo-terminal, unlocks its slave and keeps the slave's path for the
 * code under test. The master is non-blocking, so Send and Receive try the transfer first and wait
 * in poll only when nothing moves. HangUp ends the line, and Send, Receive and SlaveSettings need
 * it still open.
 */
#include "PtyPeer.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <system_error>

namespace linamp::test {

namespace {
[[noreturn]] void Fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}
}  // namespace

PtyPeer::PtyPeer() {
    // O_CLOEXEC matters for HangUp: a child program that kept a copy of the master would hold the
    // line up after it is closed here.
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0) Fail("posix_openpt");
    char name[128];
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0 ||
        ::ptsname_r(master_, name, sizeof name) != 0) {
        ::close(master_);
        Fail("pty setup");
    }
    slavePath_ = name;
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyPeer::~PtyPeer() {
    HangUp();
}

void PtyPeer::HangUp() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
}

void PtyPeer::Send(const Bytes& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t r = ::write(master_, bytes.data() + sent, bytes.size() - sent);
        if (r > 0) {
            sent += static_cast<std::size_t>(r);
        } else if (errno == EAGAIN || errno == EINTR) {
            pollfd p{master_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else {
            Fail("pty write");
        }
    }
}

PtyPeer::Bytes PtyPeer::Receive(std::size_t n, std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + timeout;
    Bytes out;
    std::uint8_t buf[4096];
    while (out.size() < n) {
        // Asks for no more than is still missing, so surplus bytes wait for the next call: with n
        // = 5000 the first read asks for 4096 and, if filled, the second for 904.
        const ssize_t r = ::read(master_, buf, std::min(sizeof buf, n - out.size()));
        if (r > 0) {
            out.insert(out.end(), buf, buf + r);
            continue;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // Checked only after a read that brought nothing, so a zero timeout still collects what
        // has already arrived. The result is then shorter than n.
        if (left.count() <= 0) break;
        // EIO while no slave is open: wait a little and look again.
        pollfd p{master_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 20))) < 0 &&
            errno != EINTR) {
            break;
        }
        // With a hang-up pending poll returns at once, and without this pause the loop would spin
        // until the deadline.
        if (p.revents & (POLLHUP | POLLERR)) ::usleep(2000);
    }
    return out;
}

termios PtyPeer::SlaveSettings() const {
    termios tio{};
    // On the master, the termios calls reach the slave's settings.
    if (::tcgetattr(master_, &tio) != 0) Fail("tcgetattr");
    return tio;
}

}  // namespace linamp::test
