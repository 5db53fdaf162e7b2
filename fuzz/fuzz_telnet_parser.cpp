// The network COM port's Telnet parser on whatever a server may send. Fed
// whole and fed in arbitrary pieces it must agree (bytes arrive split
// anywhere); a payload never exceeds the limit; the data re-encoded parses
// back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/net/Telnet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace linamp::telnet;
    if (size < 1) return 0;
    std::uint32_t seed = data[0];
    const std::span<const std::uint8_t> wire(data + 1, size - 1);

    Parser whole;
    Bytes wholeData;
    std::vector<Event> wholeEvents;
    const bool wholeOk = whole.Feed(wire, wholeData, wholeEvents);

    Parser pieces;
    Bytes pieceData;
    std::vector<Event> pieceEvents;
    bool piecesOk = true;
    for (std::size_t at = 0; at < wire.size() && piecesOk;) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t len = std::min<std::size_t>(wire.size() - at, 1 + (seed >> 16) % 16);
        piecesOk = pieces.Feed(wire.subspan(at, len), pieceData, pieceEvents);
        at += len;
    }
    if (wholeOk != piecesOk || whole.Error() != pieces.Error()) std::abort();
    if (wholeOk && (wholeData != pieceData || wholeEvents != pieceEvents)) std::abort();
    if (!wholeOk && whole.Error().empty()) std::abort();
    for (const Event& e : wholeEvents) {
        if (e.payload.size() > kMaxSubnegotiation || e.dataBefore > wholeData.size()) std::abort();
    }

    Bytes again;
    AppendData(again, wholeData);
    Parser back;
    Bytes backData;
    std::vector<Event> backEvents;
    if (!back.Feed(again, backData, backEvents) || backData != wholeData || !backEvents.empty())
        std::abort();
    return 0;
}
