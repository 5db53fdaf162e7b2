// ReadResponse on a complete 371-byte frame from an in-memory link.
#include <benchmark/benchmark.h>

#include <cstring>

#include "exchange/FrameIo.h"

namespace {

using namespace linamp;

// Delivers one prepared frame per exchange with no locking or recording, so
// the figure is the frame code's own cost.
class MemoryLink : public DeviceLink {
public:
    explicit MemoryLink(std::vector<std::uint8_t> frame) : frame_(std::move(frame)) {}
    // Must run before each exchange: reads only move at_ forward, so a second exchange without it
    // would get zero bytes.
    void Rewind() { at_ = 0; }
    LinkStatus Open() override { return 0; }
    void Configure(const StatusChecker&) override {}
    LinkStatus Purge(PurgeMask) override { return 0; }
    // Drops the bytes and reports all n as written, so a caller never sees a short write.
    LinkStatus Write(const std::uint8_t*, std::uint32_t n, std::uint32_t& w) override {
        w = n;
        return 0;
    }
    LinkStatus SetDtr() override { return 0; }
    LinkStatus ClearDtr() override { return 0; }
    LinkStatus SetRts() override { return 0; }
    LinkStatus ClearRts() override { return 0; }
    void Close() override {}
    bool IsOpen() const override { return true; }

protected:
    // Gives at most what is left of the frame: with 371 bytes and at_ at 6, a request for 400
    // yields 365. At the end it returns success with got at 0, without waiting. at_ never passes
    // the frame's size, so the subtraction cannot wrap.
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override {
        got = static_cast<std::uint32_t>(std::min<std::size_t>(n, frame_.size() - at_));
        std::memcpy(buffer, frame_.data() + at_, got);
        at_ += got;
        return 0;
    }

private:
    std::vector<std::uint8_t> frame_;
    std::size_t at_ = 0;
};

void BM_ReadResponseFullFrame(benchmark::State& state) {
    std::vector<std::uint8_t> data(360);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
    MemoryLink link(BuildResponseFrame(0xFE, data));
    StatusChecker checker(UsbProfile());
    FrameIo io(link, checker);
    ScreenFrame frame;
    for (auto _ : state) {
        link.Rewind();
        // A partial read would cost less than a full one, so any other outcome marks the run as
        // failed instead of passing as a figure.
        if (io.ReadResponse(frame) != ResponseOutcome::Complete) state.SkipWithError("not complete");
        benchmark::DoNotOptimize(frame.StatusByte);
    }
    // The whole frame is counted: the 360 data bytes and the 11 that frame them.
    state.SetBytesProcessed(state.iterations() * 371);
}
BENCHMARK(BM_ReadResponseFullFrame);

}  // namespace

BENCHMARK_MAIN();
