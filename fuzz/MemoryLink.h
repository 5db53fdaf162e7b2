#pragma once
// The leanest DeviceLink: serves pre-cut chunks from memory, one chunk per
// driver read at most, and records nothing. The unit tests' ScriptedLink
// logs every call with a copy of its bytes, which made it the fuzzer's
// bottleneck rather than the readers under test.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "link/DeviceLink.h"

namespace linamp::fuzz {

class MemoryLink : public DeviceLink {
public:
    // A chunk of length 0 is a driver read that delivers nothing.
    struct Chunk {
        const std::uint8_t* data;
        std::size_t size;
    };
    void Reset(std::span<const Chunk> chunks) {
        chunks_.assign(chunks.begin(), chunks.end());
        next_ = 0;
        offset_ = 0;
    }
    bool HasInput() const { return next_ < chunks_.size(); }

    LinkStatus Open() override { return status::Ok; }
    void Configure(const StatusChecker&) override {}
    LinkStatus Purge(PurgeMask) override { return status::Ok; }
    LinkStatus Write(const std::uint8_t*, std::uint32_t n, std::uint32_t& written) override {
        written = n;
        return status::Ok;
    }
    LinkStatus SetDtr() override { return status::Ok; }
    LinkStatus ClearDtr() override { return status::Ok; }
    LinkStatus SetRts() override { return status::Ok; }
    LinkStatus ClearRts() override { return status::Ok; }
    void Close() override {}
    bool IsOpen() const override { return true; }

protected:
    LinkStatus DriverRead(std::uint8_t* buffer, std::uint32_t n, std::uint32_t& got) override {
        got = 0;
        if (!HasInput()) return status::Ok;  // silence, as a read time-out
        const Chunk& chunk = chunks_[next_];
        got = static_cast<std::uint32_t>(std::min<std::size_t>(n, chunk.size - offset_));
        if (got > 0) std::memcpy(buffer, chunk.data + offset_, got);
        offset_ += got;
        if (offset_ >= chunk.size) {
            ++next_;
            offset_ = 0;
        }
        return status::Ok;
    }

private:
    std::vector<Chunk> chunks_;
    std::size_t next_ = 0;
    std::size_t offset_ = 0;
};

}  // namespace linamp::fuzz
