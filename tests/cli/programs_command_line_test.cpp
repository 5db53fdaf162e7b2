// The built programs asked for help, their version, or given a wrong option,
// as a shell starts them on a machine without a display: they must answer
// before Qt wants one. And pk1tool given inputs it must refuse.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "cli/Version.h"

// Starts the built programs as child processes without display variables and checks exit status,
// stdout and stderr. RunBare forks, gathers both streams through pipes and reaps the child, and
// the tests judge the Outcome it returns. One parameterized test asks each listed program for its
// version, its help and a wrong option. A fixture with a scratch folder runs pk1tool on inputs it
// must refuse and on the largest image it accepts, comparing the folder's listing before and
// after.
extern char** environ;

namespace {

struct Outcome {
    int status = -1;  // exit status; -1 killed or never ended
    std::string out;
    std::string err;
};

// Runs `path args...` without DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM. A
// program that does not end within the patience (it started its window after
// all) or that talks without end is killed.
Outcome RunBare(const std::string& path, std::vector<std::string> args) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        // The '=' belongs to the comparison, so a variable whose name merely begins with DISPLAY
        // is kept.
        if (var.rfind("DISPLAY=", 0) != 0 && var.rfind("WAYLAND_DISPLAY=", 0) != 0 &&
            var.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(var);
    }
    // Holds pointers into the strings of env, so env must be complete first: a later push_back
    // could move them.
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    int out[2], err[2];
    // Close-on-exec drops the child's original pipe ends at execve, while the dup2 copies on 1 and
    // 2 survive because dup2 clears the flag. If a pipe can't be made, the default Outcome with
    // status -1 is returned.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        // execve takes non-const pointers but doesn't write through them. If it fails, _exit(127)
        // ends the child at once, so it never goes on running the tests as a second copy.
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execve(path.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    Outcome o;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pollfd fds[] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[] = {&o.out, &o.err};
    // Streams not yet at end of file. The parent has closed its own write ends, without which read
    // would never return 0.
    int open = 2;
    // 1048576 bytes for both streams together. It is tested between rounds, so one last round can
    // add up to 2 * 4096 bytes beyond it.
    constexpr std::size_t kMostOutput = 1 << 20;
    while (open > 0 && std::chrono::steady_clock::now() < deadline &&
           o.out.size() + o.err.size() < kMostOutput) {
        // The 100 ms limit brings a silent child back to the deadline test; a timeout and an
        // interrupted poll are both simply retried.
        if (::poll(fds, 2, 100) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a closed pipe may report only POLLHUP, and the
            // read must still happen to see the end.
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                ::close(fds[i].fd);
                // poll skips negative descriptors, so the other stream can go on alone.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // A stream still open means the deadline or the output limit was hit; the kill lets waitpid
    // below return.
    if (open > 0) ::kill(pid, SIGKILL);
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A child ended by a signal has no exit status, so -1 stays.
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

    const Outcome version = RunBare(p.path, {"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, linamp::VersionLine(name) + "\n");
    EXPECT_EQ(version.err, "");

    const Outcome help = RunBare(p.path, {"--help"});
    EXPECT_EQ(help.status, 0) << help.err;
    // The space after the name rejects a longer name that begins the same way.
    EXPECT_EQ(help.out.rfind("Usage: " + name + " ", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    EXPECT_EQ(help.err, "");

    const Outcome wrong = RunBare(p.path, {"--no-such-option"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(wrong.err, name + ": unknown option '--no-such-option'\nTry '" + name +
                             " --help' for more information.\n");
}

// The names must equal what the programs call themselves, since the expected texts are built from
// them.
const Program kPrograms[] = {
    {"Linamp_232", LINAMP_232_PATH},
    {"Linamp_USB", LINAMP_USB_PATH},
    {"ampsim", AMPSIM_PATH},
    {"pk1tool", PK1TOOL_PATH},
};
INSTANTIATE_TEST_SUITE_P(All, ProgramsCommandLine, ::testing::ValuesIn(kPrograms),
                         [](const auto& info) { return std::string(info.param.name); });

namespace fs = std::filesystem;

// A file that can't be opened reads as empty, so a vanished package also fails the comparison with
// "old".
std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Listing(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        names.insert(fs::relative(e.path(), dir).string());
    return names;
}

// Refused inputs end in one line on stderr and a failure status, and leave the
// package already there untouched and no temporary file behind.
class Pk1toolFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time in separate folders;
        // remove_all clears what an earlier process with the same id left.
        dir_ = fs::temp_directory_path() / ("pk1tool_cli_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "sub");
        std::ofstream(dir_ / "out.pk1") << "old";
        std::ofstream(dir_ / "img") << std::string(5000, 'x');
        fs::resize_file(Put("full"), kMost);  // sparse: cheap at any size
        fs::resize_file(Put("over"), kMost + 1);
        // Opening a fifo for reading normally blocks until a writer comes, and none does here: a
        // tool that waited would be killed at RunBare's deadline.
        ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of its statement, so the empty file exists before
    // resize_file is called on it.
    fs::path Put(const std::string& name) {
        std::ofstream(dir_ / name).flush();
        return dir_ / name;
    }
    // '@' in a text stands for the folder.
    std::string At(std::string text) const {
        for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1))
            text.replace(at, 1, dir_.string());
        return text;
    }

    // 255 * 4096 = 1044480, the number in the refusal text; "full" has exactly this size and
    // "over" one byte more.
    static constexpr std::uintmax_t kMost = 255 * 4096;  // a tag per block, 0xFF ends them
    fs::path dir_;
};

TEST_F(Pk1toolFiles, BadInputsAreRefusedWithAReason) {
    const std::string tooBig =
        ": the images hold more than 1044480 bytes, the most a package can hold (255 blocks "
        "of 4096)\n";
    const std::string plain =
        " changes nothing (their XOR is 0): the magic would stay plain; "
        "leave out --scramble for a plain package\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    };
    // The limit is on the sum: "img" with 5000 bytes fits, then "full" crosses it and is the one
    // named. Equal key and constant give XOR 0, as 0x4B with 0x4b; the message prints them in
    // capitals. Refusals by make end with 2, by info with 1.
    const Case cases[] = {
        {{"make", "-o", "@/out.pk1", "@/sub"}, 2, "@/sub: is a directory, not a regular file\n"},
        {{"make", "-o", "@/out.pk1", "/dev/zero"},
         2,
         "/dev/zero: is a device, not a regular file\n"},
        {{"make", "-o", "@/out.pk1", "@/fifo"}, 2, "@/fifo: is a pipe, not a regular file\n"},
        {{"make", "-o", "@/out.pk1", "@/missing"}, 2, "@/missing: No such file or directory\n"},
        {{"make", "-o", "@/out.pk1", "@/over"}, 2, "@/over" + tooBig},
        {{"make", "-o", "@/out.pk1", "@/img", "@/full"}, 2, "@/full" + tooBig},
        {{"make", "-o", "@/out.pk1", "--scramble", "0x2D", "@/img"},
         2,
         "key 0x2D with constant 0x2D" + plain},
        {{"make", "-o", "@/out.pk1", "--scramble", "0x4B", "--constant", "0x4b", "@/img"},
         2,
         "key 0x4B with constant 0x4B" + plain},
        {{"make", "-o", "@/sub", "@/img"}, 2, "@/sub: Is a directory\n"},
        {{"make", "-o", "@/none/out.pk1", "@/img"},
         2,
         "@/none/out.pk1: No such file or directory\n"},
        {{"info", "@/sub"}, 1, "@/sub: is a directory, not a regular file\n"},
        {{"info", "/dev/zero"}, 1, "/dev/zero: is a device, not a regular file\n"},
    };
    const auto before = Listing(dir_);
    for (const Case& c : cases) {
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(At(a));
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome o = RunBare(PK1TOOL_PATH, args);
        EXPECT_EQ(o.status, c.status);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, At("pk1tool: " + c.err));
        EXPECT_TRUE(Contents(dir_ / "out.pk1") == "old") << "the old package was replaced";
        // A leftover temporary file would show up as an extra name.
        EXPECT_EQ(Listing(dir_), before);
    }
}

TEST_F(Pk1toolFiles, TheLargestImageMakesAWholePackageInPlaceOfTheOld) {
    const auto before = Listing(dir_);
    const Outcome o = RunBare(PK1TOOL_PATH, {"make", "-o", At("@/out.pk1"), At("@/full")});
    EXPECT_EQ(o.status, 0) << o.err;
    // Each of the 255 blocks takes 4101 bytes, 5 more than its 4096 of data; the total is 1045765.
    EXPECT_EQ(fs::file_size(dir_ / "out.pk1"), 5 + 255 * 4101 + 1 + 4);
    // "img" was written by a plain ofstream and so has the default mode under the umask; the
    // package must not keep a narrower one.
    EXPECT_EQ(fs::status(dir_ / "out.pk1").permissions(), fs::status(dir_ / "img").permissions());
    // The package replaces one of the same name, so the set of names stays equal.
    EXPECT_EQ(Listing(dir_), before);
    EXPECT_EQ(RunBare(PK1TOOL_PATH, {"verify", At("@/out.pk1")}).status, 0);
}

// verify says what the terminal's box says: the message, and under it what
// was wrong with the file.
TEST_F(Pk1toolFiles, VerifySaysWhyAPackageIsRefused) {
    ASSERT_EQ(
        RunBare(PK1TOOL_PATH, {"make", "-o", At("@/s.pk1"), "--scramble", "0x4C", At("@/img")})
            .status,
        0);
    ASSERT_EQ(RunBare(PK1TOOL_PATH, {"make", "-o", At("@/cut.pk1"), At("@/img")}).status, 0);
    fs::resize_file(dir_ / "cut.pk1", 5 + 2 * 4101 + 5 - 100);
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"verify", "@/s.pk1", "--key", "0x4B"},
         "Authentication failed while processing file:\n  @/s.pk1\n"
         "It is scrambled for another key (0x4C), not for the key in use (0x4B).\n"},
        {{"verify", "@/cut.pk1"},
         "Read error while processing file:\n  @/cut.pk1\n"
         "The file has 8112 bytes; it needs 8207 for block 2.\n"},
        {{"verify", "@/sub"},
         "I/O error while opening file:\n  @/sub\nIt is a directory, not a package file.\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args;
        for (const auto& a : c.args) args.push_back(At(a));
        SCOPED_TRACE(testing::PrintToString(args));
        const Outcome o = RunBare(PK1TOOL_PATH, args);
        EXPECT_EQ(o.status, 1);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, At(c.err));
    }
}

}  // namespace
