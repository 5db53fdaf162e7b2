// linampd as an operator runs it, against the simulator on a pseudo-terminal:
// it connects by itself and serves the state, follows a link loss and
// connects again, and ends cleanly on SIGTERM. Every wait is for a line the
// programs print or an answer the server gives.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HttpProbe.h"
#include "SimProcess.h"

namespace linamp::test {
namespace {

// The daemon's patience: a reconnect waits its first back-off (1 s) and one
// connect attempt; far more is allowed for a loaded machine.
constexpr auto kDaemonPatience = std::chrono::seconds(30);

// linampd in a child process, its standard error on a pipe.
class DaemonProcess {
public:
    DaemonProcess(const fs::path& config, std::vector<std::string> args) {
        std::vector<std::string> env{"XDG_CONFIG_HOME=" + config.string()};
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string_view(*e).rfind("XDG_CONFIG_HOME=", 0) != 0) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string path = LINAMPD_PATH;
        std::vector<char*> argv{path.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        int err[2];
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        const int spawned =
            ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        EXPECT_EQ(spawned, 0) << std::strerror(spawned);
        if (spawned != 0) pid_ = -1;
        ::close(err[1]);
        stderr_ = err[0];
    }
    ~DaemonProcess() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stderr_);
    }

    // Reads standard error up to a line holding text; that line, or "" when
    // none came (it ended, or the patience ran out). Lines read are kept.
    std::string LineWith(const std::string& text) {
        const auto deadline = SimClock::now() + kDaemonPatience;
        for (;;) {
            for (auto nl = buffer_.find('\n'); nl != std::string::npos; nl = buffer_.find('\n')) {
                std::string line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                log_ += line + "\n";
                if (line.find(text) != std::string::npos) return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - SimClock::now())
                                  .count();
            pollfd p{stderr_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
            char chunk[512];
            const ssize_t n = ::read(stderr_, chunk, sizeof chunk);
            if (n <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    // Everything it said up to now.
    const std::string& Log() const { return log_; }

    void Signal(int sig) { ::kill(pid_, sig); }
    // Exit status, or -1 if it did not end within the patience.
    int Wait() {
        const auto deadline = SimClock::now() + kDaemonPatience;
        int status = 0;
        while (SimClock::now() < deadline) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            pollfd p{stderr_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {  // drains what it says on the way out
                char chunk[512];
                const ssize_t n = ::read(stderr_, chunk, sizeof chunk);
                if (n > 0) log_.append(chunk, static_cast<std::size_t>(n));
            }
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    int stderr_ = -1;
    bool exited_ = false;
    std::string buffer_, log_;
};

std::uint16_t PortOf(const std::string& line) {
    // "linampd: web view on http://127.0.0.1:PORT/ (token in ...)"
    const auto scheme = line.find("http://127.0.0.1:");
    if (scheme == std::string::npos) return 0;
    return static_cast<std::uint16_t>(std::stoi(line.substr(scheme + 17)));
}

std::optional<HttpReply> State(std::uint16_t port, const std::string& token) {
    return HttpRequest("127.0.0.1", port, "GET", "/api/state",
                       {"Authorization: Bearer " + token});
}

class LinampdTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sim_.LineStartingWith("pty: ").empty());
        ASSERT_FALSE(sim_.LineStartingWith("com: ").empty());
    }
    SimProcess sim_{{"--pty", "--com", "9"}};
};

TEST_F(LinampdTest, ServesTheStateOnlineFollowsALinkLossAndEndsCleanlyOnSigterm) {
    DaemonProcess daemon(sim_.Config(), {"--serial", "9", "--listen", "127.0.0.1:0"});
    const std::uint16_t port = PortOf(daemon.LineWith("web view on http://"));
    ASSERT_NE(port, 0) << daemon.Log();
    const fs::path tokenFile = sim_.Config() / "Kavro" / "linampd.web-token";
    const std::string token = ReadToken(tokenFile.string());
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(daemon.Log().find(token), std::string::npos) << "the token is never logged";
    EXPECT_EQ(fs::status(tokenFile).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none);

    // Connected by itself.
    ASSERT_NE(daemon.LineWith("online: "), "") << daemon.Log();
    auto state = State(port, token);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->status, 200) << state->body;
    EXPECT_EQ(JsonMember(state->body, "online"), "true") << state->body;
    EXPECT_EQ(JsonMember(state->body, "state"), "\"ON-LINE\"");
    EXPECT_NE(JsonMember(state->body, "device").find("COM9"), std::string::npos) << state->body;
    // Nothing without the token.
    const auto refused = HttpRequest("127.0.0.1", port, "GET", "/api/state");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);

    // The line goes dead, or the simulator with it and a new one takes its
    // place on COM9: said once, and connected again by itself.
    std::unique_ptr<SimProcess> successor;
    const struct {
        const char* what;
        std::function<void()> lose;
    } losses[]{
        {"a hang-up", [this] { sim_.Say("fault hangup"); }},
        {"the simulator killed and started again",
         [&] {
             sim_.Signal(SIGKILL);
             ASSERT_EQ(sim_.Wait(), 128 + SIGKILL);
             successor = std::make_unique<SimProcess>(
                 std::vector<std::string>{"--pty", "--com", "9"}, sim_.Config());
             ASSERT_FALSE(successor->LineStartingWith("com: ").empty());
         }},
    };
    for (const auto& loss : losses) {
        SCOPED_TRACE(loss.what);
        loss.lose();
        ASSERT_NE(daemon.LineWith("offline: "), "") << daemon.Log();
        ASSERT_NE(daemon.LineWith("online: "), "") << daemon.Log();
        state = State(port, token);
        ASSERT_TRUE(state);
        EXPECT_EQ(JsonMember(state->body, "online"), "true") << state->body;
    }

    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Log();
    EXPECT_NE(daemon.Log().find("ending (SIGTERM)"), std::string::npos) << daemon.Log();
    EXPECT_FALSE(Accepting("127.0.0.1", port));
}

TEST_F(LinampdTest, TriesAgainWhileTheAmplifierIsGoneAndConnectsWhenItIsBack) {
    // COM200 names no device until its link is made (no real port is ever
    // tried): every connect fails at once, and is said once.
    DaemonProcess daemon(sim_.Config(), {"--serial", "200", "--listen", "127.0.0.1:0"});
    const std::uint16_t port = PortOf(daemon.LineWith("web view on http://"));
    ASSERT_NE(port, 0) << daemon.Log();
    const std::string token =
        ReadToken((sim_.Config() / "Kavro" / "linampd.web-token").string());
    auto state = State(port, token);
    ASSERT_TRUE(state);
    EXPECT_EQ(JsonMember(state->body, "online"), "false") << state->body;

    ASSERT_NE(daemon.LineWith("error: "), "") << daemon.Log();

    // The simulator's port appears as COM200: a later attempt reaches it.
    const fs::path ports = sim_.Config() / "Kavro" / "ports";
    fs::create_symlink(fs::read_symlink(ports / "com9"), ports / "com200");
    ASSERT_NE(daemon.LineWith("online: ").find("COM200"), std::string::npos) << daemon.Log();
    // The failure was said once however many attempts failed.
    const std::string said = daemon.Log();
    const auto first = said.find("error: ");
    EXPECT_EQ(said.find("error: ", first + 1), std::string::npos) << said;
    state = State(port, token);
    ASSERT_TRUE(state);
    EXPECT_EQ(JsonMember(state->body, "online"), "true") << state->body;

    daemon.Signal(SIGINT);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Log();
    EXPECT_FALSE(Accepting("127.0.0.1", port));
}

// Runs a command line through the shell; its standard output (s_client
// ends with 1 when the server closes first, so the status is not asked).
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char chunk[4096];
        for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, p)) > 0;) out.append(chunk, n);
        ::pclose(p);
    }
    return out;
}

TEST_F(LinampdTest, ServesOverTlsWithACertificateAndKeyAndRefusesPlainHttp) {
    // A certificate for 127.0.0.1 made for the test; openssl's own client talks to it.
    const fs::path cert = sim_.Config() / "cert.pem", key = sim_.Config() / "key.pem";
    ASSERT_NE(Shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes "
                  "-days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                  key.string() + " -out " + cert.string() + " 2>/dev/null && echo made"),
              "");
    DaemonProcess daemon(sim_.Config(), {"--serial", "9", "--listen", "127.0.0.1:0", "--tls-cert",
                                         cert.string(), "--tls-key", key.string()});
    const std::string serving = daemon.LineWith("web view on ");
    const auto scheme = serving.find("https://127.0.0.1:");
    ASSERT_NE(scheme, std::string::npos) << daemon.Log();
    const auto port = static_cast<std::uint16_t>(std::stoi(serving.substr(scheme + 18)));
    ASSERT_NE(daemon.LineWith("online: "), "") << daemon.Log();
    const std::string token = ReadToken((sim_.Config() / "Kavro" / "linampd.web-token").string());

    EXPECT_FALSE(HttpRequest("127.0.0.1", port, "GET", "/api/state",
                             {"Authorization: Bearer " + token}))
        << "no plain HTTP answer";
    const std::string answer = Shell(
        "printf 'GET /api/state HTTP/1.1\\r\\nHost: 127.0.0.1\\r\\nAuthorization: Bearer " +
        token + "\\r\\nConnection: close\\r\\n\\r\\n' | openssl s_client -quiet -verify_return_error "
        "-CAfile " + cert.string() + " -verify_ip 127.0.0.1 -connect 127.0.0.1:" +
        std::to_string(port) + " 2>/dev/null");
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_NE(answer.find("\"online\":true"), std::string::npos) << answer;

    daemon.Signal(SIGTERM);
    EXPECT_EQ(daemon.Wait(), 0) << daemon.Log();
}

TEST(Linampd, RefusesAnAddressInUseWithStatus1) {
    // A listener of the test's own holds a port; linampd can't have it.
    const HeldLoopbackPort held;
    ASSERT_NE(held.Port(), 0);
    const std::string port = std::to_string(held.Port());

    const fs::path config = fs::temp_directory_path() / ("linampd_e2e_" + std::to_string(getpid()));
    fs::create_directories(config);
    DaemonProcess daemon(config, {"--serial", "200", "--listen", "127.0.0.1:" + port});
    EXPECT_EQ(daemon.Wait(), 1);
    EXPECT_NE(daemon.Log().find("the web view can't be served"), std::string::npos)
        << daemon.Log();
    fs::remove_all(config);
}

}  // namespace
}  // namespace linamp::test
