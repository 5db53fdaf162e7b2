#pragma once
// The port driver's stored configuration (COMMCONFIG), apart from the port
// so that its size rule can be tried against drivers of every kind.

#include <windows.h>

#include <functional>

namespace linamp {

struct CommConfigCalls {
    // GetCommConfig: on failure, *size may name the size the driver needs.
    std::function<bool(COMMCONFIG* config, DWORD* size)> get;
    std::function<bool(COMMCONFIG* config, DWORD size)> set;
};

// Reads the stored configuration with the 52 bytes of a plain COMMCONFIG, or
// again with the size the driver asks for; copies dcb in, marks the provider
// an RS-232 port and writes it back with the size the read returned. A block
// that could not be read whole is never written back. True when written.
bool StoreCommConfig(const DCB& dcb, const CommConfigCalls& calls);

// The calls on an open port.
CommConfigCalls CommConfigCallsFor(HANDLE port);

}  // namespace linamp
