// The web view under 50 pages at once: Linamp_232's session on the real
// serial link against ampsim over a pty, paced at 115200 baud, with the
// display changing every cycle (the power bar follows "tx N"). Measured:
//  - the poll cycle (median over the cycles) without the web view and with
//    50 event streams open, and their ratio;
//  - the terminal's CPU while serving them, in % of one core, and its memory;
//  - the bytes and events one page receives, per event and per second.
// The pages run in a child process (plain sockets), so the terminal's
// figures are its own.
//   build/plain/bench/web_clients [cycles] [pages]     (default 100, 50)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "FakeSettingsBackend.h"
#include "link/serial/SerialLink.h"
#include "protocol/Frames.h"
#include "session/TerminalSession.h"
#include "session/WindowlessView.h"
#include "ui/web/WebView.h"

using namespace linamp;
using SteadyClock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// The same number is written out in ampsim's "--com" argument and in DeviceText below, so a change
// here has to be made in both of those as well.
constexpr int kCom = 9;

// Stamps every query the poll thread writes.
class StampingLink : public SerialLink {
public:
    // The stamp is taken before the bytes go to the serial link, so a period runs from the start
    // of one query to the start of the next, and time spent inside the write counts towards it.
    // Other frames pass unstamped. The length is compared first, which keeps std::equal within
    // kQueryFrame.
    LinkStatus Write(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t& written) override {
        if (n == kQueryFrame.size() && std::equal(bytes, bytes + n, kQueryFrame.begin())) {
            std::lock_guard lock(mutex);
            queries.push_back(SteadyClock::now());
        }
        return SerialLink::Write(bytes, n, written);
    }
    // The median period of the cycles stamped since `from`.
    double MedianMs(std::size_t from) {
        // `from` is a Count() taken earlier, so queries[from] is the first stamp after it and the
        // period leading up to that stamp is left out. With from = 10 and 110 stamps there are 99
        // periods, and periods[49] is the middle one.
        std::lock_guard lock(mutex);
        std::vector<double> periods;
        for (std::size_t i = from + 1; i < queries.size(); ++i)
            periods.push_back(
                std::chrono::duration<double, std::milli>(queries[i] - queries[i - 1]).count());
        // Fewer than two stamps since `from` make no period; the final report checks for this 0
        // before dividing by it.
        if (periods.empty()) return 0;
        std::sort(periods.begin(), periods.end());
        return periods[periods.size() / 2];
    }
    std::size_t Count() {
        std::lock_guard lock(mutex);
        return queries.size();
    }
    // Guards `queries`, which the writing thread extends while the main thread counts and reads
    // it.
    std::mutex mutex;
    std::vector<SteadyClock::time_point> queries;
};

struct BenchTarget : ConnectTarget {
    DeviceLink& Link() override { return link; }
    // The settings handed in are ignored: the port is kCom whatever they hold.
    void ApplySettings(const SettingsValues&) override { link.SetComPort(kCom); }
    bool HasTarget(const SettingsValues&) const override { return true; }
    OpenFailure NoTargetReason() const override { return {}; }
    std::string DeviceText(const SettingsValues&) const override { return "COM9"; }
    StampingLink link;
};

// Boxes go to stderr, so nothing waits for an operator. Jobs for later go into the main thread's
// queue, which this program serves inside serveUntil; the queue is held by reference and must
// outlive the view.
struct QuietView : WindowlessView {
    explicit QuietView(MainThreadQueue& q) : queue(q) {}
    void ShowBox(BoxKind, const std::string& text, const std::string&) override {
        std::fprintf(stderr, "web_clients: box: %s\n", text.c_str());
    }
    void Later(std::function<void()> job) override { queue.Post(std::move(job)); }
    MainThreadQueue& queue;
};

// One page's totals. `seconds` runs from the return of its first read to the return of its last,
// so the wait for the first bytes is not in it.
struct PageFigures {
    long long bytes = 0, events = 0;
    double seconds = 0;
};

// The child: `pages` event streams on 127.0.0.1, read until the parent
// closes `control`; then one line per page on `results`: bytes events seconds.
[[noreturn]] void RunPages(int pages, int setup, int control, int results) {
    // Blocks until the parent has the web view running and writes "port token". A return of 0
    // means that the parent went away without writing. The zeroed buffer and the byte held back
    // keep the text terminated for sscanf.
    char line[128] = {};
    if (::read(setup, line, sizeof line - 1) <= 0) ::_exit(1);
    unsigned port = 0;
    char token[64] = {};
    if (std::sscanf(line, "%u %63s", &port, token) != 2) ::_exit(1);
    // Both vectors get their full size before any thread starts: each reader keeps a reference
    // into `figures`, which growth would leave dangling.
    std::vector<int> fds(pages, -1);
    std::vector<PageFigures> figures(pages);
    std::vector<std::thread> readers;
    for (int i = 0; i < pages; ++i) {
        fds[i] = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fds[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(2);
        const std::string request =
            "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
            std::string(token) + "\r\n\r\n";
        if (::write(fds[i], request.data(), request.size()) < 0) ::_exit(2);
        // Each reader has its own element of `figures`, and the totals are read after the join, so
        // no lock is needed.
        readers.emplace_back([fd = fds[i], &f = figures[i]] {
            char buffer[65536];
            SteadyClock::time_point first{};
            for (;;) {
                const ssize_t n = ::read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                const auto now = SteadyClock::now();
                if (f.bytes == 0) first = now;
                f.bytes += n;
                // memchr jumps to the next 'e', and the length check keeps memcmp inside the bytes
                // just read: with n = 100, an 'e' at offset 90 leaves 10 bytes, too few for the 12
                // of "event: state".
                for (const char* p = buffer;
                     (p = static_cast<const char*>(std::memchr(p, 'e', buffer + n - p))); ++p)
                    if (static_cast<std::size_t>(buffer + n - p) >= 12 &&
                        std::memcmp(p, "event: state", 12) == 0)
                        ++f.events;
                f.seconds = std::chrono::duration<double>(now - first).count();
            }
        });
    }
    // The parent sends nothing here; read returns 0 once every copy of the write end is closed.
    // That is why the child closes its own copy of control[1] before it calls this function.
    char c;
    while (::read(control, &c, 1) > 0) {
    }
    // Shutting the sockets down makes a reader blocked in read return, so that the joins can
    // finish.
    for (int fd : fds) ::shutdown(fd, SHUT_RDWR);
    for (auto& t : readers) t.join();
    FILE* out = ::fdopen(results, "w");
    for (const PageFigures& f : figures)
        std::fprintf(out, "%lld %lld %.3f\n", f.bytes, f.events, f.seconds);
    // Flushes the lines to the pipe; _exit does not flush stdio buffers.
    std::fclose(out);
    ::_exit(0);
}

// User plus system time of all threads in this process. The pages and ampsim are separate
// processes and are not included.
double CpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// `field` includes its colon. atol skips the padding after it and stops at the unit, so "VmRSS:
// 12345 kB" gives 12345. A field that is not found gives 0.
long StatusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string l; std::getline(in, l);)
        if (l.rfind(field, 0) == 0) return std::atol(l.c_str() + field.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t cycles = argc > 1 ? std::max(10, std::atoi(argv[1])) : 100;
    const int pages = argc > 2 ? std::max(1, std::atoi(argv[2])) : 50;
    ::signal(SIGPIPE, SIG_IGN);

    // mkdtemp replaces the X's in place, so this must be a writable array. The variables set from
    // it come before both forks, so ampsim inherits the same directories and this process finds
    // the port ampsim makes.
    char dir[] = "/tmp/linamp-webbench-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    ::setenv("XDG_CONFIG_HOME", dir, 1);
    ::setenv("XDG_RUNTIME_DIR", dir, 1);
    fs::create_directories(fs::path(dir) / "Kavro" / "ports");

    // The pages' process first, before any thread exists here.
    int setup[2], control[2], results[2];
    // Close-on-exec matters for ampsim, forked later: a copy of control[1] surviving in it would
    // keep the pages from ever seeing the end of `control`.
    if (::pipe2(setup, O_CLOEXEC) || ::pipe2(control, O_CLOEXEC) || ::pipe2(results, O_CLOEXEC))
        return 1;
    const pid_t pagesPid = ::fork();
    if (pagesPid == 0) {
        ::close(setup[1]);
        ::close(control[1]);
        ::close(results[0]);
        RunPages(pages, setup[0], control[0], results[1]);
    }
    ::close(setup[0]);
    ::close(control[0]);
    ::close(results[1]);

    int simIn[2], simOut[2];
    // The copies dup2 makes on descriptors 0 and 1 do not carry the close-on-exec flag, so ampsim
    // keeps those two and loses the originals.
    if (::pipe2(simIn, O_CLOEXEC) || ::pipe2(simOut, O_CLOEXEC)) return 1;
    const pid_t simPid = ::fork();
    if (simPid == 0) {
        ::dup2(simIn[0], 0);
        ::dup2(simOut[1], 1);
        ::close(simIn[1]);
        ::close(simOut[0]);
        ::execl(AMPSIM_PATH, AMPSIM_PATH, "--pty", "--com", "9", "--pace", "--pace-input", "--stay",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(simIn[0]);
    ::close(simOut[1]);
    FILE* simLines = ::fdopen(simOut[0], "r");
    char line[512];
    bool ready = false;
    while (!ready && std::fgets(line, sizeof line, simLines))
        ready = std::string(line).rfind("com: ", 0) == 0;
    if (!ready) {
        std::fprintf(stderr, "web_clients: ampsim did not start\n");
        return 1;
    }
    // The console's answers are not read: keep the pipe from filling.
    std::thread simDrain([simLines] {
        char l[512];
        while (std::fgets(l, sizeof l, simLines)) {
        }
    });

    MainThreadQueue queue;
    BenchTarget target;
    FakeSettingsBackend settings;
    settings.values["COM_ID"] = std::int32_t{kCom};
    QuietView view(queue);
    auto session = std::make_unique<TerminalSession>(
        SessionDeps{SerialProfile(), queue, target, settings, view});
    std::atomic<bool> stop{false};
    // Runs the main thread's queue until `done` holds or the limit passes, and tells which by
    // asking `done` once more. Conditions such as the query count change on other threads without
    // notifying the queue, hence the ticker. Joining it can add up to its 50 ms sleep to the call.
    auto serveUntil = [&](const std::function<bool()>& done, std::chrono::seconds limit) {
        const auto end = SteadyClock::now() + limit;
        // A ticker wakes the main thread to look again; the work comes through the queue.
        std::atomic<bool> over{false};
        std::thread ticker([&] {
            while (!over) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                queue.Notify();
            }
        });
        queue.WaitUntil([&] { return done() || SteadyClock::now() > end; });
        over = true;
        ticker.join();
        return done();
    };
    session->Connect();
    if (!serveUntil(
            [&] { return session->IsOnline() && session->Polling() && session->FrameDrawn(); },
            std::chrono::seconds(20))) {
        std::fprintf(stderr, "web_clients: not online\n");
        return 1;
    }
    // A different power every cycle or so: the bar graph changes the display.
    std::thread feeder([&, simIn1 = simIn[1]] {
        const std::string operate = "operate\n";
        if (::write(simIn1, operate.data(), operate.size()) < 0) return;
        // Runs 100, 137, 174 and so on up to 1432, then wraps to 1432 % 1400 + 37 = 69, so
        // successive commands always differ.
        for (int watts = 100; !stop; watts = watts % 1400 + 37) {
            const std::string command = "tx " + std::to_string(watts) + "\n";
            if (::write(simIn1, command.data(), command.size()) < 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(110));
        }
    });

    std::fprintf(stderr, "web_clients: online\n");
    const std::size_t baseFrom = target.link.Count();
    serveUntil([&] { return target.link.Count() >= baseFrom + cycles; }, std::chrono::seconds(120));
    const double baseMs = target.link.MedianMs(baseFrom);

    WebOptions options;
    // Port 0 lets the system pick a free one; web.Port() then gives the real number for the pages.
    options.port = 0;
    options.tokenDir = fs::path(dir) / "Kavro";
    options.program = "linampd";
    options.limits.clients = pages + 4;
    WebView web(*session, queue, options,
                [](const std::string& l) { std::fprintf(stderr, "web: %s\n", l.c_str()); });
    if (const std::string why = web.Start(); !why.empty()) {
        std::fprintf(stderr, "web_clients: %s\n", why.c_str());
        return 1;
    }
    const std::string hello = std::to_string(web.Port()) + " " + web.Tokens().control + "\n";
    if (::write(setup[1], hello.data(), hello.size()) < 0) return 1;
    // Measuring starts once every stream is open, so the cost of connecting stays out of the
    // figures.
    if (!serveUntil([&] { return web.Count().streams == pages; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "web_clients: %d of %d pages connected\n", web.Count().streams, pages);
        return 1;
    }
    std::fprintf(stderr, "web_clients: %d pages reading\n", pages);
    const std::size_t webFrom = target.link.Count();
    const double cpu0 = CpuSeconds();
    const auto wall0 = SteadyClock::now();
    serveUntil([&] { return target.link.Count() >= webFrom + cycles; }, std::chrono::seconds(120));
    const double cpu = CpuSeconds() - cpu0;
    const double wall = std::chrono::duration<double>(SteadyClock::now() - wall0).count();
    const double webMs = target.link.MedianMs(webFrom);
    // Read while the pages are still connected; closing `control` below ends their streams.
    const int dropped = web.Count().dropped;
    const long rssKb = StatusKb("VmRSS:"), peakKb = StatusKb("VmHWM:");

    ::close(control[1]);
    std::vector<PageFigures> figures;
    FILE* in = ::fdopen(results[0], "r");
    // The first line arrives only after the child has joined its readers; the loop ends when the
    // child closes the pipe.
    for (PageFigures f; std::fscanf(in, "%lld %lld %lf", &f.bytes, &f.events, &f.seconds) == 3;)
        figures.push_back(f);
    std::fclose(in);
    ::waitpid(pagesPid, nullptr, 0);
    stop = true;
    // The feeder must be finished before simIn[1] is closed, since it writes to that descriptor.
    feeder.join();
    // The web view refers to the session, so it stops first; the session goes while the simulator
    // still runs.
    web.Stop();
    session.reset();
    ::close(simIn[1]);
    ::kill(simPid, SIGTERM);
    ::waitpid(simPid, nullptr, 0);
    // The drain ends when ampsim's exit closes its side of the pipe, so this join has to follow
    // the kill.
    simDrain.join();
    fs::remove_all(dir);

    std::printf(
        "poll cycle, median of %zu: %.2f ms without the web view, %.2f ms with %d pages: %.4fx\n",
        cycles, baseMs, webMs, pages, baseMs > 0 ? webMs / baseMs : 0);
    std::printf("terminal CPU with %d pages: %.2f %% of a core over %.1f s\n", pages,
                100 * cpu / wall, wall);
    std::printf("terminal memory with %d pages: %.1f MB, at most %.1f MB\n", pages, rssKb / 1024.0,
                peakKb / 1024.0);
    if (!figures.empty()) {
        long long bytes = 0, events = 0;
        double seconds = 0;
        for (const PageFigures& f : figures) {
            bytes += f.bytes;
            events += f.events;
            seconds += f.seconds;
        }
        const double perPageBytes = double(bytes) / figures.size(),
                     perPageEvents = double(events) / figures.size();
        // Averaging the time as well keeps the rates those of one page: 50 pages with 100 events
        // each over 10 s give 10 events/s, not 500.
        const double perPageSeconds = seconds / figures.size();
        std::printf(
            "one page: %.0f bytes per event, %.1f events/s, %.0f bytes/s (%zu pages read, %d "
            "dropped)\n",
            perPageEvents > 0 ? perPageBytes / perPageEvents : 0,
            perPageSeconds > 0 ? perPageEvents / perPageSeconds : 0,
            perPageSeconds > 0 ? perPageBytes / perPageSeconds : 0, figures.size(), dropped);
    }
    return 0;
}
