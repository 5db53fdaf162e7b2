// Rendering a full poll frame and stretching the image to the largest preset's display area.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/engine/ProgramProfile.h"
#include "display/LcdBitmap.h"
#include "display/StretchNearest.h"

namespace linamp {
namespace {

ScreenFrame BusyFrame() {
    ScreenFrame frame;
    for (std::size_t i = 0; i < kScreenCells; ++i) {
        frame.ReceiveBuffer[i] = static_cast<std::uint8_t>(i % 2 ? 1 + i % 95 : 128 + i % 96);
    }
    for (std::size_t c = 0; c < kScreenAttributes; ++c) {
        frame.ReceiveBuffer[kScreenCells + c] = static_cast<std::uint8_t>(c * 37);
    }
    return frame;
}

void BM_DrawScreenFrame(benchmark::State& state) {
    LcdBitmap bitmap;
    bitmap.SetColors(UsbProfile().onlineBackColor, UsbProfile().foreColor);
    const ScreenFrame frame = BusyFrame();
    for (auto _ : state) {
        bitmap.DrawScreenFrame(frame);
        benchmark::DoNotOptimize(bitmap.Bits());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kScreenCells);
}
BENCHMARK(BM_DrawScreenFrame)->Repetitions(9)->ReportAggregatesOnly(true);

// 1420 x 440: the display area of preset 5 (1424 x 488 outer).
void BM_StretchNearestPreset5(benchmark::State& state) {
    LcdBitmap bitmap;
    bitmap.SetColors(UsbProfile().onlineBackColor, UsbProfile().foreColor);
    bitmap.DrawScreenFrame(BusyFrame());
    constexpr int width = 1420, height = 440, stride = width * 3;
    std::vector<std::uint8_t> dst(std::size_t(stride) * height);
    for (auto _ : state) {
        StretchNearest(bitmap, dst.data(), width, height, stride);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(dst.size()));
}
BENCHMARK(BM_StretchNearestPreset5)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace linamp

BENCHMARK_MAIN();
