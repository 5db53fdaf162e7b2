#pragma once
// A scripted FtdiApi for unit tests: every call is recorded with its arguments
// and thread, each operation answers a scripted status, reads deliver scripted
// chunks, and any use of a handle that is not open is counted.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "link/usb/FtdiApi.h"

namespace linamp::test {

class FakeFtdiApi : public FtdiApi {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct Call {
        std::string op;  // the FtdiApi member's name
        std::thread::id thread;
        FtdiHandle handle = nullptr;
        std::vector<std::uint32_t> args;
        std::string text;  // OpenBySerial's serial
        Bytes bytes;       // written, or delivered by a read
    };

    // Status answered by every later call of `op` ("Read", "SetBaudRate", ...).
    void SetStatus(const std::string& op, LinkStatus status);
    // One chunk per Read at most (split when a read asks for less); an empty
    // chunk, or no chunk at all, is a read that times out with nothing.
    void FeedChunks(const std::vector<Bytes>& chunks);
    // Bytes a Write reports as written; default: all.
    void LimitWrites(std::uint32_t n) { writeLimit_ = n; }
    // Called at the start of every Read, under no lock.
    std::function<void()> OnRead;

    // Enumeration: a failing CreateDeviceInfoList leaves the count untouched.
    std::uint32_t deviceCount = 0;
    std::uint32_t detailFlags = 0;
    std::string detailSerial;
    // What DriverProblem answers: a driver that can't be used, when set.
    OpenFailure driverProblem;
    OpenFailure DriverProblem() override { return driverProblem; }

    std::vector<Call> Calls() const;
    std::vector<std::string> Ops() const;
    std::vector<Call> CallsOf(const std::string& op) const;
    int StaleHandleUses() const;
    std::size_t OpenHandles() const;

    LinkStatus OpenByIndex(std::uint32_t index, FtdiHandle& handle) override;
    LinkStatus OpenBySerial(const std::string& serial, FtdiHandle& handle) override;
    LinkStatus SetResetPipeRetryCount(FtdiHandle h, std::uint32_t count) override {
        return Simple("SetResetPipeRetryCount", h, {count});
    }
    LinkStatus ResetDevice(FtdiHandle h) override { return Simple("ResetDevice", h); }
    LinkStatus SetBaudRate(FtdiHandle h, std::uint32_t baud) override {
        return Simple("SetBaudRate", h, {baud});
    }
    LinkStatus SetDataCharacteristics(FtdiHandle h, std::uint8_t wordLength, std::uint8_t stopBits,
                                      std::uint8_t parity) override {
        return Simple("SetDataCharacteristics", h, {wordLength, stopBits, parity});
    }
    LinkStatus SetFlowControl(FtdiHandle h, std::uint16_t mode, std::uint8_t xon,
                              std::uint8_t xoff) override {
        return Simple("SetFlowControl", h, {mode, xon, xoff});
    }
    LinkStatus SetTimeouts(FtdiHandle h, std::uint32_t readMs, std::uint32_t writeMs) override {
        return Simple("SetTimeouts", h, {readMs, writeMs});
    }
    LinkStatus SetDtr(FtdiHandle h) override { return Simple("SetDtr", h); }
    LinkStatus ClrDtr(FtdiHandle h) override { return Simple("ClrDtr", h); }
    LinkStatus SetRts(FtdiHandle h) override { return Simple("SetRts", h); }
    LinkStatus ClrRts(FtdiHandle h) override { return Simple("ClrRts", h); }
    LinkStatus Purge(FtdiHandle h, std::uint32_t mask) override {
        return Simple("Purge", h, {mask});
    }
    LinkStatus Read(FtdiHandle h, std::uint8_t* buffer, std::uint32_t n,
                    std::uint32_t& got) override;
    LinkStatus Write(FtdiHandle h, const std::uint8_t* bytes, std::uint32_t n,
                     std::uint32_t& written) override;
    LinkStatus Close(FtdiHandle h) override;
    LinkStatus CyclePort(FtdiHandle h) override { return Simple("CyclePort", h); }
    LinkStatus CreateDeviceInfoList(std::uint32_t& count) override;
    LinkStatus GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                   std::string& serial) override;

private:
    LinkStatus Simple(const std::string& op, FtdiHandle h, std::vector<std::uint32_t> args = {});
    // Records the call and answers its status; caller holds mutex_.
    LinkStatus Record(Call call);
    LinkStatus Opened(Call call, FtdiHandle& handle);

    mutable std::mutex mutex_;
    std::vector<Call> calls_;
    std::map<std::string, LinkStatus> statuses_;
    std::deque<Bytes> input_;
    std::set<FtdiHandle> open_;
    std::uintptr_t nextHandle_ = 0x1000;
    std::uint32_t writeLimit_ = UINT32_MAX;
    int staleUses_ = 0;
};

}  // namespace linamp::test
