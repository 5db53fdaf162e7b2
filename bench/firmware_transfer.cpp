// The firmware transfer against the line's own speed: Linamp_232's transfer
// (RunFirmwareUpdate on the real serial link) against ampsim over a pty,
// pacing both directions at 115200 baud, so every frame takes as long as on
// a real line. Prints the transfer time, the wire time of the frames
// exchanged (10 bits per byte, both directions) and their ratio.
//   build/plain/bench/firmware_transfer [blocks] [rounds]   (default 16, 3)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/FirmwareUpdate.h"
#include "firmware/PackageKey.h"
#include "firmware/PackageWriter.h"
#include "link/serial/SerialLink.h"

using namespace linamp;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kCom = 9;
constexpr double kByteSeconds = 10.0 / 115200.0;

struct QuietHost : UpdateHost {
    void PostProgress(const std::string&) override {}
    void ShowUpdateError(const std::string& m, const std::string& why) override { std::fprintf(stderr, "update: %s\n%s\n", m.c_str(), why.c_str()); failed = true; }
    void ShowLinkError(const std::string& m) override { std::fprintf(stderr, "link: %s\n", m.c_str()); failed = true; }
    bool Pause(std::chrono::milliseconds) override { return true; }
    void PowerOnPulse() override {}
    bool failed = false;
};

// ampsim in a child process; returns its pid once it has made comN.
pid_t StartSim(FILE*& out) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::execl(AMPSIM_PATH, AMPSIM_PATH, "--pty", "--com", "9", "--pace", "--pace-input",
                "--no-console", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    out = ::fdopen(pipeFds[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, out))
        if (std::string(line).rfind("com: ", 0) == 0) return pid;
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int blocks = argc > 1 ? std::atoi(argv[1]) : 16;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    const fs::path dir = fs::temp_directory_path() / ("fw_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    ::setenv("XDG_CONFIG_HOME", dir.c_str(), 1);

    PackageLayout layout;
    std::vector<std::uint8_t> image(static_cast<std::size_t>(blocks) * kBlockDataSize);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
    layout.blocks = SplitImage(image, 0x41);
    const std::string path = (dir / "bench.pk1").string();
    if (!WriteFileBytes(path, EncodePackage(layout), nullptr)) return 1;

    // Bytes of the frames exchanged, both directions.
    const double sent = 6 + 6 + blocks * (7.0 + 4101) + 6 + 6;
    const double received = 8 + 6 + blocks * (6.0 + 9) + 9;
    const double wire = (sent + received) * kByteSeconds;

    FILE* simOut = nullptr;
    const pid_t sim = StartSim(simOut);
    if (sim < 0) {
        std::fprintf(stderr, "cannot start ampsim\n");
        return 1;
    }
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        SerialLink link;
        link.SetComPort(kCom);
        if (link.Open() != status::Ok) {
            std::fprintf(stderr, "cannot open COM%d\n", kCom);
            break;
        }
        StatusChecker checker(SerialProfile());
        FrameIo io(link, checker);
        QuietHost host;
        const auto start = Clock::now();
        RunFirmwareUpdate(io, host,
                          UpdateJob{path, kDefaultPackageKey, kPackageKeyConstant, std::chrono::milliseconds(0)});
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        link.Close();
        if (host.failed) break;
        ratios.push_back(took / wire);
        std::printf("round %d: %d blocks, transfer %.3f s, wire %.3f s, ratio %.4f\n", r + 1, blocks,
                    took, wire, took / wire);
        // The amplifier reboots after the closing frame.
        ::usleep(2000 * 1000);
    }
    ::kill(sim, SIGTERM);
    ::waitpid(sim, nullptr, 0);
    if (simOut) std::fclose(simOut);
    fs::remove_all(dir);
    if (ratios.empty()) return 1;
    std::sort(ratios.begin(), ratios.end());
    std::printf("median ratio %.4f, worst %.4f (target <= 1.03)\n", ratios[ratios.size() / 2],
                ratios.back());
    return 0;
}
