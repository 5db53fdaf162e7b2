#include "link/serial/Win32CommConfig.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace linamp {

static_assert(sizeof(DCB) == 28, "the line settings record is 28 bytes");
static_assert(sizeof(COMMCONFIG) == 52,
              "the stored configuration is 52 bytes without provider data");

namespace {
// No serial driver keeps this much provider data; a size beyond it is a fault.
constexpr DWORD kLargestConfig = 64 * 1024;
}  // namespace

bool StoreCommConfig(const DCB& dcb, const CommConfigCalls& calls) {
    // DWORD-aligned, as the block's fields need.
    std::vector<DWORD> block(sizeof(COMMCONFIG) / sizeof(DWORD));
    DWORD size = sizeof(COMMCONFIG);
    auto* config = reinterpret_cast<COMMCONFIG*>(block.data());
    if (!calls.get(config, &size)) {
        // A driver with provider data of its own needs a larger block.
        if (size <= sizeof(COMMCONFIG) || size > kLargestConfig) return false;
        block.assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        config = reinterpret_cast<COMMCONFIG*>(block.data());
        if (!calls.get(config, &size)) return false;
    }
    // Only fields the read returned are changed and written back.
    constexpr DWORD kFieldsWritten = offsetof(COMMCONFIG, dwProviderSubType) + sizeof(DWORD);
    if (size < kFieldsWritten || size > block.size() * sizeof(DWORD)) return false;
    std::memcpy(&config->dcb, &dcb, sizeof dcb);
    config->dwProviderSubType = PST_RS232;
    return calls.set(config, size);
}

CommConfigCalls CommConfigCallsFor(HANDLE port) {
    return {
        [port](COMMCONFIG* config, DWORD* size) { return GetCommConfig(port, config, size) != 0; },
        [port](COMMCONFIG* config, DWORD size) { return SetCommConfig(port, config, size) != 0; }};
}

}  // namespace linamp
