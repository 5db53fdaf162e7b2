#pragma once
// The simulator program in a child process, its console on pipes: tests
// drive it as an operator would and read what it prints.
// Users define AMPSIM_PATH (the ampsim executable) for their target.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace linamp::test {

namespace fs = std::filesystem;
using SimClock = std::chrono::steady_clock;
inline constexpr auto kPatience = std::chrono::seconds(5);

// ampsim in a child process, its stdin and stdout on pipes.
class SimProcess {
public:
    // config: the XDG_CONFIG_HOME the simulator sees (its comN links live
    // there); by default a fresh folder removed with the process.
    explicit SimProcess(std::vector<std::string> args, fs::path config = {})
        : ownsConfig_(config.empty()) {
        config_ = !config.empty() ? config
                                  : fs::temp_directory_path() /
                                        ("ampsim_e2e_" + std::to_string(::getpid()) + "_" +
                                         std::to_string(counter_++));
        fs::create_directories(config_);
        // Everything the child needs is built here: the tests that start a
        // simulator run threads, and a forked copy of such a process may only
        // make async-signal-safe calls. posix_spawn makes none of ours.
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config_.string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = AMPSIM_PATH;
        std::vector<char*> argv{path.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        // Close-on-exec: no other child started meanwhile keeps our pipes open.
        int in[2], out[2];
        EXPECT_EQ(::pipe2(in, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        const int spawned =
            ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << path << ": " << std::strerror(spawned);
        if (spawned != 0) pid_ = -1;
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        stdout_ = out[0];
    }
    ~SimProcess() {
        if (stdin_ >= 0) ::close(stdin_);
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stdout_);
        std::error_code ec;
        if (ownsConfig_) fs::remove_all(config_, ec);
    }

    // The next line of output, or "" after the patience ran out.
    std::string Line() {
        const auto deadline = SimClock::now() + kPatience;
        for (;;) {
            if (const auto nl = buffer_.find('\n'); nl != std::string::npos) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return line;
            }
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SimClock::now())
                    .count());
            pollfd p{stdout_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) return "";
            char chunk[512];
            const ssize_t n = ::read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Output lines up to the one that starts with prefix (returned).
    std::string LineStartingWith(const std::string& prefix) {
        for (std::string line = Line(); !line.empty() || !buffer_.empty(); line = Line())
            if (line.rfind(prefix, 0) == 0) return line;
        return "";
    }
    void Say(const std::string& line) {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseStdin() {
        ::close(stdin_);
        stdin_ = -1;
    }
    void Signal(int sig) {
        if (pid_ > 0) ::kill(pid_, sig);
    }
    // Exit status, or -1 if it did not end in time.
    int Wait() {
        if (pid_ <= 0) return -1;
        const auto deadline = SimClock::now() + kPatience;
        int status = 0;
        while (SimClock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            ::usleep(10000);
        }
        return -1;
    }
    const fs::path& Config() const { return config_; }

private:
    static inline int counter_ = 0;
    const bool ownsConfig_;
    fs::path config_;
    pid_t pid_ = -1;
    int stdin_ = -1, stdout_ = -1;
    bool exited_ = false;
    std::string buffer_;
};


}  // namespace linamp::test
