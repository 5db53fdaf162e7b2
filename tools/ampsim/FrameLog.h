#pragma once
// --log FILE: one line per frame received, with a monotonic timestamp in
// seconds, so a session can be replayed against the terminal's timing rules.

#include <cstdio>
#include <string>

#include "WireParser.h"

namespace ampsim {

class FrameLog {
public:
    FrameLog() = default;
    FrameLog(const FrameLog&) = delete;
    FrameLog& operator=(const FrameLog&) = delete;
    ~FrameLog();

    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file_ != nullptr; }
    void Record(const WireFrame& frame);

    // "command 80 query", "block-header tag 41 ok", ...
    static std::string Describe(const WireFrame& frame);

private:
    std::FILE* file_ = nullptr;
};

}  // namespace ampsim
