// The package validation pass over a 256-block (1 MB) package file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>

#include "firmware/Package.h"
#include "firmware/PackageWriter.h"

namespace {

using namespace linamp;

// Times ValidatePackageFile alone: the package is built and written once before the loop, and
// every iteration reads that same file.
static void BM_ValidatePackage256Blocks(benchmark::State& state) {
    // The process id in the name keeps two runs at the same time from sharing one file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("bench_pk1_" + std::to_string(::getpid()) + ".pk1"))
                                 .string();
    PackageLayout layout;
    std::vector<std::uint8_t> image(256 * kBlockDataSize);
    // The low byte of i * 7 takes all 256 values before it repeats, because 7 is odd: 0, 7, ...
    // 252, then 3.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    layout.blocks = SplitImage(image, 0x41);
    if (!WriteFileBytes(path, EncodePackage(layout), nullptr)) {
        state.SkipWithError("cannot write the package");
        return;
    }
    for (auto _ : state) {
        const PackageSummary s = ValidatePackageFile(path, std::nullopt);
        benchmark::DoNotOptimize(s.total);
    }
    // Throughput counts the image bytes, not the encoded file's size.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(image.size()));
    std::filesystem::remove(path);
}
BENCHMARK(BM_ValidatePackage256Blocks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
