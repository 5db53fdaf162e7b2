// Linamp_232 as a process against the simulator: with the web view off it
// listens on no TCP port once it polls; with it on, it serves the state
// online with the control token from its token file, and SIGTERM closes the
// port with the program. Every wait is for a state: a frame in the
// simulator's log, a port in the kernel's tables, an answer.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HttpProbe.h"
#include "ListeningPorts.h"
#include "SimProcess.h"

namespace linamp::test {
namespace {

constexpr auto kProgramPatience = std::chrono::seconds(30);

std::string FileText(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Linamp_232 in a child process on the offscreen platform, ended at the end.
class Program {
public:
    Program(const fs::path& config, const fs::path& runtime) {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.string(),
                                     "XDG_RUNTIME_DIR=" + runtime.string(),
                                     "QT_QPA_PLATFORM=offscreen"};
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string_view v(*e);
            if (v.rfind("XDG_CONFIG_HOME=", 0) != 0 && v.rfind("XDG_RUNTIME_DIR=", 0) != 0 &&
                v.rfind("QT_QPA_PLATFORM=", 0) != 0)
                env.emplace_back(v);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = LINAMP_232_PATH;
        char* argv[] = {path.data(), nullptr};
        EXPECT_EQ(::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    }
    ~Program() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    // Ends it as a signal does; its exit status, or -1 when it did not end.
    int End() {
        ::kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = SimClock::now() + kProgramPatience;
        while (SimClock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// Checks again until done() holds, within the patience.
bool Within(const std::function<bool()>& done) {
    const auto deadline = SimClock::now() + kProgramPatience;
    while (!done()) {
        if (SimClock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class WebViewProgram : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sim_.LineStartingWith("pty: ").empty());
        ASSERT_FALSE(sim_.LineStartingWith("com: ").empty());
        fs::create_directories(runtime_);
        fs::permissions(runtime_, fs::perms::owner_all);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(runtime_, ec);
    }
    void Settings(const std::string& web) {
        std::ofstream(sim_.Config() / "Kavro" / "Linamp_232.conf") << "[General]\nCOM_ID=9\n"
                                                                       << web;
    }
    // Polled: the window stands, the web view started or not.
    bool Polled() const { return FileText(log_).find("query") != std::string::npos; }

    fs::path log_ = fs::temp_directory_path() /
                    ("linamp_web_program_" + std::to_string(::getpid()) + ".log");
    fs::path runtime_ = fs::temp_directory_path() /
                        ("linamp_web_program_run_" + std::to_string(::getpid()));
    SimProcess sim_{{"--pty", "--com", "9", "--log", log_.string()}};
};

TEST_F(WebViewProgram, OffItListensOnNoPort) {
    Settings("");
    Program program(sim_.Config(), runtime_);
    ASSERT_TRUE(Within([this] { return Polled(); }));
    EXPECT_EQ(ListeningPorts(program.Pid()), std::set<std::uint16_t>{});
    EXPECT_FALSE(fs::exists(sim_.Config() / "Kavro" / "Linamp_232.web-token"));
    EXPECT_EQ(program.End(), 0);
    fs::remove(log_);
}

TEST_F(WebViewProgram, OnItServesTheStateWithTheTokenUntilItEnds) {
    Settings("WebEnabled=1\nWebAddress=127.0.0.1\nWebPort=0\n");
    Program program(sim_.Config(), runtime_);
    std::set<std::uint16_t> ports;
    ASSERT_TRUE(Within([&] { return !(ports = ListeningPorts(program.Pid())).empty(); }));
    ASSERT_EQ(ports.size(), 1u);
    const std::uint16_t port = *ports.begin();
    const std::string token =
        ReadToken((sim_.Config() / "Kavro" / "Linamp_232.web-token").string());
    ASSERT_EQ(token.size(), 32u);

    const auto refused = HttpRequest("127.0.0.1", port, "GET", "/api/state");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    ASSERT_TRUE(Within([&] {
        const auto state = HttpRequest("127.0.0.1", port, "GET", "/api/state",
                                       {"Authorization: Bearer " + token});
        return state && state->status == 200 && JsonMember(state->body, "online") == "true";
    }));
    EXPECT_EQ(program.End(), 0);
    EXPECT_FALSE(Accepting("127.0.0.1", port));
    // The choice stays for the next start.
    EXPECT_NE(FileText(sim_.Config() / "Kavro" / "Linamp_232.conf").find("WebEnabled=1"),
              std::string::npos);
    fs::remove(log_);
}

}  // namespace
}  // namespace linamp::test
