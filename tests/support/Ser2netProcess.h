#pragma once
// Debian's ser2net in a child process, serving one device as an RFC 2217
// port on 127.0.0.1 with its own configuration, started in the foreground and
// ended by its PID. Tests skip when ser2net is not installed.

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace linamp::test {

class Ser2netProcess {
public:
    // Its path, or nothing when it is not installed.
    static std::optional<std::string> Program() {
        for (const char* dir : {"/usr/sbin", "/usr/bin", "/usr/local/sbin"}) {
            const std::string path = std::string(dir) + "/ser2net";
            if (::access(path.c_str(), X_OK) == 0) return path;
        }
        return std::nullopt;
    }

    // A port on 127.0.0.1 that nobody listens on now.
    static int FreePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof at;
        int port = 0;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&at), &len) == 0)
            port = ntohs(at.sin_port);
        ::close(fd);
        return port;
    }

    // dir: where its configuration, pid file and output go.
    Ser2netProcess(std::filesystem::path dir, std::string device)
        : dir_(std::move(dir)), device_(std::move(device)), port_(FreePort()) {}
    ~Ser2netProcess() { Stop(SIGTERM); }
    Ser2netProcess(const Ser2netProcess&) = delete;
    Ser2netProcess& operator=(const Ser2netProcess&) = delete;

    int Port() const { return port_; }

    // Starts it (again, on the same port) and waits until it listens.
    bool Start() {
        const auto program = Program();
        if (!program || port_ == 0) return false;
        const auto config = dir_ / "ser2net.yaml";
        std::ofstream(config) << "connection: &amp\n"
                              << "  accepter: telnet(rfc2217),tcp(nodelay),127.0.0.1," << port_
                              << "\n  connector: serialdev," << device_ << ",115200n81,local\n"
                              << "  options:\n    chardelay: false\n";
        const std::string pidFile = (dir_ / "ser2net.pid").string();
        const std::string out = (dir_ / "ser2net.out").string();
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::execl(program->c_str(), "ser2net", "-n", "-d", "-u", "-c", config.c_str(), "-P",
                    pidFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (Listening()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // SIGSTOP: a server that stops passing bytes on without closing.
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }

    // Ends it by its PID (SIGKILL: as a crash would).
    void Stop(int sig = SIGTERM) {
        if (pid_ <= 0) return;
        ::kill(pid_, sig);
        ::kill(pid_, SIGCONT);  // a stopped one takes the signal only once it runs
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        pid_ = -1;
    }

private:
    // Asked of the kernel, not by connecting: a connection opens the device.
    bool Listening() const {
        std::ifstream in("/proc/net/tcp");
        char want[16];
        std::snprintf(want, sizeof want, "0100007F:%04X", port_);
        for (std::string line; std::getline(in, line);) {
            std::istringstream fields(line);
            std::string slot, local, remote, state;
            fields >> slot >> local >> remote >> state;
            if (local == want && state == "0A") return true;
        }
        return false;
    }

    std::filesystem::path dir_;
    std::string device_;
    int port_;
    pid_t pid_ = -1;
};

}  // namespace linamp::test
