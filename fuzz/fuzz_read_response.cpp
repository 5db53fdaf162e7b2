// Arbitrary byte streams, cut into arbitrary driver-read chunks (with silent
// reads between them), fed to ReadResponse and the other frame readers.
#include <cstddef>
#include <cstdint>

#include "MemoryLink.h"
#include "exchange/FrameIo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace linamp;
    const ProgramProfile& profile = (data[0] & 1) ? SerialProfile() : UsbProfile();
    std::uint32_t seed = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;

    static fuzz::MemoryLink link;  // reused: its chunk table keeps its capacity
    static std::vector<fuzz::MemoryLink::Chunk> chunks;
    chunks.clear();
    for (std::size_t at = 0; at < size;) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t len = std::min<std::size_t>(size - at, 1 + (seed >> 16) % 400);
        chunks.push_back({data + at, len});
        if ((seed >> 8) % 5 == 0) chunks.push_back({nullptr, 0});  // a driver read that delivers nothing
        at += len;
    }
    link.Reset(chunks);

    StatusChecker checker(profile);
    FrameIo io(link, checker);
    ScreenFrame frame;
    try {
        // Every reader call takes at least one driver read, so this ends.
        while (link.HasInput()) {
            const ResponseOutcome outcome = io.ReadResponse(frame);
            if (outcome == ResponseOutcome::Complete && frame.StatusByte == 0x5A) {
                (void)io.ReadAck();
                (void)io.ReadConfirm(0x01020304);
            }
        }
    } catch (const FT_Exception&) {
        // The link never fails here; a throw would be a bug.
        __builtin_trap();
    }
    return 0;
}
