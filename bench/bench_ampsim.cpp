// The simulator's cost per poll and the wire time of a paced response.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "PtyServer.h"
#include "SimDevice.h"

namespace {

using namespace ampsim;

// One query in, one 371-byte response out, on a transmitting amplifier.
void BM_AnswerQuery(benchmark::State& state) {
    ManualClock clock;
    SimDevice device(clock);
    device.Model().SetOperate(true);
    device.Model().KeyCarrier(700);
    const auto query = linamp::MakeCommandFrame(linamp::cmd::Query);
    std::uint8_t out[512];
    for (auto _ : state) {
        clock.Advance(std::chrono::milliseconds(80));
        device.Receive(query);
        benchmark::DoNotOptimize(device.TakeOutput(out, sizeof out));
    }
}
BENCHMARK(BM_AnswerQuery);

void BM_ComposeScreen(benchmark::State& state) {
    ManualClock clock;
    Amplifier amp(clock);
    for (auto _ : state) benchmark::DoNotOptimize(ScreenComposer::Compose(amp));
}
BENCHMARK(BM_ComposeScreen);

// Wall time from writing a query to the last byte of the paced response,
// through a real pty served by the simulator's loop.
void BM_PacedResponseOnThePty(benchmark::State& state) {
    SteadyClock clock;
    SimOptions paced;
    paced.pace = true;
    SimDevice device(clock, paced);
    std::ostringstream sink;
    ServerOptions options;
    options.consoleFd = -1;
    PtyServer server(device, clock, options, sink);
    std::string error;
    if (!server.Start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::thread loop([&] { server.Run(); });
    const int fd = ::open(server.SlavePath().c_str(), O_RDWR | O_NOCTTY);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    const auto query = linamp::MakeCommandFrame(linamp::cmd::Query);
    std::uint8_t buffer[512];
    for (auto _ : state) {
        [[maybe_unused]] auto w = ::write(fd, query.data(), query.size());
        // On the wire: from the start of the first byte to the end of the last;
        // the first byte is seen one byte time after it started.
        std::chrono::steady_clock::time_point first{};
        std::size_t got = 0;
        while (got < linamp::kFullResponseSize) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) break;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) break;
            if (got == 0) first = std::chrono::steady_clock::now();
            got += static_cast<std::size_t>(n);
        }
        const auto wire = std::chrono::steady_clock::now() - first + SimDevice::kByteTime;
        state.SetIterationTime(std::chrono::duration<double>(wire).count());
    }
    state.counters["expected_ms"] = 371 * 0.086806;
    ::close(fd);
    server.RequestStop();
    loop.join();
}
BENCHMARK(BM_PacedResponseOnThePty)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
