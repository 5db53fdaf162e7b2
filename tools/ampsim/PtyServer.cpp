#include "PtyServer.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>

namespace ampsim {

PtyServer::PtyServer(SimDevice& device, const Clock& clock, ServerOptions options,
                     std::ostream& out)
    : ServerLoop(device, clock, options, out), com_(options.com) {}

PtyServer::~PtyServer() {
    ClosePty();
}

bool PtyServer::Start(std::string& error) {
    if (!PrepareLoop(error) || !OpenPty(error)) return false;
    out_ << "pty: " << slavePath_ << std::endl;
    if (com_ != 0) {
        if (!comLink_.Create(com_, slavePath_, error)) return false;
        out_ << "com: " << comLink_.Path().string() << std::endl;
    }
    LoopReady();
    return true;
}

bool PtyServer::OpenPty(std::string& error) {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        error = std::string("cannot create a pseudo-terminal: ") + std::strerror(errno);
        ClosePty();
        return false;
    }
    char name[128];
    if (::ptsname_r(master_, name, sizeof name) != 0) {
        error = std::string("ptsname: ") + std::strerror(errno);
        ClosePty();
        return false;
    }
    slavePath_ = name;
    // Holding the slave keeps its settings and spares the master a hang-up
    // every time the terminal disconnects.
    slave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave_ < 0 || ::tcgetattr(slave_, &tio) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        ClosePty();
        return false;
    }
    ::cfmakeraw(&tio);
    ::cfsetispeed(&tio, B115200);
    ::cfsetospeed(&tio, B115200);
    // CLOCAL makes the line ignore modem control signals, CREAD enables its receiver.
    tio.c_cflag |= CLOCAL | CREAD;
    ::tcsetattr(slave_, TCSANOW, &tio);
    return true;
}

// Can be called in any state, also twice or after half an OpenPty, because closed descriptors are
// set to -1.
void PtyServer::ClosePty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    slave_ = master_ = -1;
}

void PtyServer::HangUp() {
    // The line goes dead for the terminal; a fresh one takes its place so the
    // terminal can connect again (through comN, which follows it).
    ClosePty();
    inbox_.Clear();
    std::string error;
    if (!OpenPty(error)) {
        out_ << "error: " << error << std::endl;
        Stop();
        return;
    }
    if (!comLink_.Path().empty() && !comLink_.Retarget(slavePath_, error))
        out_ << "error: " << error << std::endl;
    out_ << "pty: " << slavePath_ << std::endl;  // last: a script may reconnect at once
}

void PtyServer::Watch(std::vector<pollfd>& fds) {
    fds.push_back({master_, POLLIN, 0});
}

void PtyServer::Serve(std::span<const pollfd> ready) {
    if (!(ready[0].revents & POLLIN)) return;
    std::uint8_t buffer[8192];
    for (;;) {
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) break;
        Receive({buffer, static_cast<std::size_t>(got)});
    }
}

void PtyServer::Send(const std::uint8_t* bytes, std::size_t n) {
    // Nobody reading and the pty buffer full: the bytes are lost, as on a wire.
    [[maybe_unused]] auto written = ::write(master_, bytes, n);
}

}  // namespace ampsim
