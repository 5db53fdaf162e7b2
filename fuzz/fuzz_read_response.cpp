// Arbitrary byte streams, cut into arbitrary driver-read chunks (with silent
// reads between them), fed to ReadResponse and the other frame readers.
#include <cstddef>
#include <cstdint>

#include "ScriptedLink.h"
#include "protocol/FrameIo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    using namespace linamp;
    const ProgramProfile& profile = (data[0] & 1) ? SerialProfile() : UsbProfile();
    std::uint32_t seed = data[0] | (data[1] << 8);
    data += 2;
    size -= 2;

    test::ScriptedLink link;
    std::vector<test::ScriptedLink::Bytes> chunks;
    for (std::size_t at = 0; at < size;) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t len = std::min<std::size_t>(size - at, 1 + (seed >> 16) % 400);
        chunks.emplace_back(data + at, data + at + len);
        if ((seed >> 8) % 5 == 0) chunks.emplace_back();  // a driver read that delivers nothing
        at += len;
    }
    link.FeedChunks(chunks);

    StatusChecker checker(profile);
    FrameIo io(link, checker);
    ScreenFrame frame;
    try {
        while (link.PendingInput() > 0) {
            const ResponseOutcome outcome = io.ReadResponse(frame);
            if (outcome == ResponseOutcome::Complete && frame.StatusByte == 0x5A) {
                (void)io.ReadAck();
                (void)io.ReadConfirm(0x01020304);
            }
        }
    } catch (const FT_Exception&) {
        // ScriptedLink never fails here; a throw would be a bug.
        __builtin_trap();
    }
    return 0;
}
