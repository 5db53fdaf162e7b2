#pragma once
// The far end of a pseudo-terminal, standing in for the amplifier: the link
// under test opens the slave side, the test talks through the master.

#include <termios.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace linamp::test {

class PtyPeer {
public:
    using Bytes = std::vector<std::uint8_t>;

    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& SlavePath() const { return slavePath_; }

    void Send(const Bytes& bytes);
    // Reads until n bytes are in or the timeout has run out.
    Bytes Receive(std::size_t n, std::chrono::milliseconds timeout);
    // The line settings the slave side has now.
    termios SlaveSettings() const;
    // Closes the master: the slave side sees a hang-up.
    void HangUp();

private:
    int master_ = -1;
    std::string slavePath_;
};

}  // namespace linamp::test
