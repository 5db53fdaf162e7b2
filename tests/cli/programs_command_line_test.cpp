// The built programs asked for help, their version, or given a wrong option,
// as a shell starts them on a machine without a display: they must answer
// before Qt wants one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "cli/Version.h"

extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // exit status; -1 killed or never ended
    std::string out;
    std::string err;
};

// Runs `path arg` without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM. A program
// that does not end within the patience (it started its window after all) is killed.
Outcome RunBare(const std::string& path, const std::string& arg) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            var.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>(arg.c_str()), nullptr};
        ::execve(path.c_str(), argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&o.out, &o.err};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < deadline) {
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    if (open > 0) ::kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus)) o.status = WEXITSTATUS(wstatus);
    return o;
}

struct Program {
    const char* name;
    const char* path;
};
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

class ProgramsCommandLine : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramsCommandLine, VersionHelpAndAWrongOptionNeedNoDisplay) {
    const Program& p = GetParam();
    const std::string name = p.name;

    const Outcome version = RunBare(p.path, "--version");
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, linamp::VersionLine(name) + "\n");
    EXPECT_EQ(version.err, "");

    const Outcome help = RunBare(p.path, "--help");
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome wrong = RunBare(p.path, "--no-such-option");
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, name + ": unknown option '--no-such-option'\nTry '" + name +
                             " --help' for more information.\n");
}

const Program kPrograms[] = {
    {"Linamp_232", LINAMP_232_PATH},
    {"Linamp_USB", LINAMP_USB_PATH},
    {"ampsim", AMPSIM_PATH},
    {"pk1tool", PK1TOOL_PATH},
};
INSTANTIATE_TEST_SUITE_P(All, ProgramsCommandLine, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
