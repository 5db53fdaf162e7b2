// Rendering a full poll frame into the image (bench_paint stretches it as the window does),
// and the display's text made from it.
#include <benchmark/benchmark.h>

#include "profile/ProgramProfile.h"
#include "display/DisplayText.h"
#include "display/LcdBitmap.h"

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

// The display's text, made once a screen reader is to hear of a change (at
// most four times a second).
void BM_DisplayText(benchmark::State& state) {
    LcdBitmap bitmap;
    bitmap.DrawScreenFrame(BusyFrame());
    for (auto _ : state) benchmark::DoNotOptimize(DisplayText(bitmap, "STILL IMAGE"));
}
BENCHMARK(BM_DisplayText)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace linamp

BENCHMARK_MAIN();
