// One poll cycle's drawing as the main window does it: DrawScreenFrame, then
// the non-smoothed stretch of the image into the preset 5 display area with
// QPainter, into an offscreen target of the window's pixel format.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "profile/ProgramProfile.h"
#include "display/ChangeThrottle.h"
#include "display/DisplayText.h"
#include "display/LcdBitmap.h"

namespace linamp {
namespace {

ScreenFrame BusyFrame() {
    ScreenFrame frame;
    for (std::size_t i = 0; i < kScreenCells; ++i)
        frame.ReceiveBuffer[i] = static_cast<std::uint8_t>(i % 2 ? 1 + i % 95 : 128 + i % 96);
    for (std::size_t c = 0; c < kScreenAttributes; ++c)
        frame.ReceiveBuffer[kScreenCells + c] = static_cast<std::uint8_t>(c * 37);
    return frame;
}

// withText: what the display's text adds to a frame, at its worst: the
// change told to the throttle, and the text made for every frame (a screen
// reader is told at most four a second, so most frames make none).
void FrameAndPaint(benchmark::State& state, bool withText) {
    LcdBitmap bitmap;
    bitmap.SetColors(UsbProfile().onlineBackColor, UsbProfile().foreColor);
    const ScreenFrame frame = BusyFrame();
    QImage target(1420, 440, QImage::Format_RGB32);  // preset 5: 1424 x 488 outer
    ChangeThrottle throttle(std::chrono::milliseconds(250));
    for (auto _ : state) {
        bitmap.DrawScreenFrame(frame);
        const QImage image(bitmap.Bits(), LcdBitmap::Width, LcdBitmap::Height, LcdBitmap::Stride,
                           QImage::Format_BGR888);
        QPainter painter(&target);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target.rect(), image.convertToFormat(QImage::Format_RGB32));
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
        if (withText) {
            benchmark::DoNotOptimize(throttle.Changed(ChangeThrottle::Clock::now()));
            benchmark::DoNotOptimize(DisplayText(bitmap));
        }
    }
}

void BM_FrameAndPaintPreset5(benchmark::State& state) { FrameAndPaint(state, false); }
void BM_FrameAndPaintPreset5WithText(benchmark::State& state) { FrameAndPaint(state, true); }
BENCHMARK(BM_FrameAndPaintPreset5)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameAndPaintPreset5WithText)->Repetitions(9)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace linamp

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
