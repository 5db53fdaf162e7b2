/*
 * Stands in for the USB driver by logging calls and playing back prepared answers. Every driver
 * operation passes through Record while mutex_ is held; there the call is logged, its handle
 * checked and its status looked up. Opened adds handles to open_ and Close removes them, which is
 * how Record recognises a stale one. The mutex is not recursive, so code holding it must not call
 * a public method that locks.
 */
#include "FakeFtdiApi.h"

#include <algorithm>

namespace linamp::test {

void FakeFtdiApi::SetStatus(const std::string& op, LinkStatus status) {
    std::lock_guard lock(mutex_);
    statuses_[op] = status;
}

void FakeFtdiApi::FeedChunks(const std::vector<Bytes>& chunks) {
    std::lock_guard lock(mutex_);
    input_.insert(input_.end(), chunks.begin(), chunks.end());
}

std::vector<FakeFtdiApi::Call> FakeFtdiApi::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Works on the copy returned by Calls, so no lock is held or needed here.
std::vector<std::string> FakeFtdiApi::Ops() const {
    std::vector<std::string> ops;
    for (const Call& c : Calls()) ops.push_back(c.op);
    return ops;
}

std::vector<FakeFtdiApi::Call> FakeFtdiApi::CallsOf(const std::string& op) const {
    std::vector<Call> out;
    for (const Call& c : Calls())
        if (c.op == op) out.push_back(c);
    return out;
}

int FakeFtdiApi::StaleHandleUses() const {
    std::lock_guard lock(mutex_);
    return staleUses_;
}

std::size_t FakeFtdiApi::OpenHandles() const {
    std::lock_guard lock(mutex_);
    return open_.size();
}

// The thread id is that of the caller, because this runs directly inside the driver call.
LinkStatus FakeFtdiApi::Record(Call call) {
    call.thread = std::this_thread::get_id();
    // rfind with position 0 matches only a prefix, so both open calls are exempt. They and the two
    // enumeration calls have no handle to check.
    const bool usesHandle = call.op.rfind("Open", 0) != 0 && call.op != "CreateDeviceInfoList" &&
                            call.op != "GetDeviceInfoDetail";
    if (usesHandle && open_.count(call.handle) == 0) ++staleUses_;
    calls_.push_back(std::move(call));
    // The argument has been moved from by now, so the name is taken from the stored copy.
    const auto it = statuses_.find(calls_.back().op);
    return it == statuses_.end() ? status::Ok : it->second;
}

LinkStatus FakeFtdiApi::Simple(const std::string& op, FtdiHandle h,
                               std::vector<std::uint32_t> args) {
    std::lock_guard lock(mutex_);
    return Record({op, {}, h, std::move(args), {}, {}});
}

LinkStatus FakeFtdiApi::Opened(Call call, FtdiHandle& handle) {
    std::lock_guard lock(mutex_);
    const LinkStatus st = Record(std::move(call));
    // A failed open leaves the caller's handle untouched and uses up no number.
    if (st != status::Ok) return st;
    // Numbers run 0x1000, 0x1001 and so on without reuse, so a closed handle can never look open
    // again.
    handle = reinterpret_cast<FtdiHandle>(nextHandle_++);
    open_.insert(handle);
    return st;
}

LinkStatus FakeFtdiApi::OpenByIndex(std::uint32_t index, FtdiHandle& handle) {
    return Opened({"OpenByIndex", {}, nullptr, {index}, {}, {}}, handle);
}

LinkStatus FakeFtdiApi::OpenBySerial(const std::string& serial, FtdiHandle& handle) {
    return Opened({"OpenBySerial", {}, nullptr, {}, serial, {}}, handle);
}

LinkStatus FakeFtdiApi::Read(FtdiHandle h, std::uint8_t* buffer, std::uint32_t n,
                             std::uint32_t& got) {
    // Run before locking, so the callback may itself call FeedChunks or SetStatus without a
    // deadlock.
    if (OnRead) OnRead();
    std::lock_guard lock(mutex_);
    Bytes delivered;
    const LinkStatus st = Record({"Read", {}, h, {n}, {}, {}});
    if (st == status::Ok && !input_.empty()) {
        Bytes& chunk = input_.front();
        // A read of 3 from a chunk of 5 delivers 3 bytes and leaves 2 for the next read.
        const std::size_t k = std::min<std::size_t>(chunk.size(), n);
        delivered.assign(chunk.begin(), chunk.begin() + k);
        chunk.erase(chunk.begin(), chunk.begin() + k);
        if (chunk.empty()) input_.pop_front();
    }
    std::copy(delivered.begin(), delivered.end(), buffer);
    got = static_cast<std::uint32_t>(delivered.size());
    // The lock is still held, so the last entry is the one Record just added.
    calls_.back().bytes = std::move(delivered);
    return st;
}

LinkStatus FakeFtdiApi::Write(FtdiHandle h, const std::uint8_t* bytes, std::uint32_t n,
                              std::uint32_t& written) {
    std::lock_guard lock(mutex_);
    const LinkStatus st = Record({"Write", {}, h, {n}, {}, Bytes(bytes, bytes + n)});
    // The log keeps all n bytes even when fewer are reported: with a limit of 4, a write of 10
    // reports 4.
    written = st == status::Ok ? std::min(n, writeLimit_) : 0;
    return st;
}

LinkStatus FakeFtdiApi::Close(FtdiHandle h) {
    std::lock_guard lock(mutex_);
    const LinkStatus st = Record({"Close", {}, h, {}, {}, {}});
    open_.erase(h);  // a failing close still lets the handle go
    return st;
}

LinkStatus FakeFtdiApi::CreateDeviceInfoList(std::uint32_t& count) {
    std::lock_guard lock(mutex_);
    const LinkStatus st = Record({"CreateDeviceInfoList", {}, nullptr, {}, {}, {}});
    if (st == status::Ok) count = deviceCount;
    return st;
}

LinkStatus FakeFtdiApi::GetDeviceInfoDetail(std::uint32_t index, std::uint32_t& flags,
                                            std::string& serial) {
    std::lock_guard lock(mutex_);
    const LinkStatus st = Record({"GetDeviceInfoDetail", {}, nullptr, {index}, {}, {}});
    // Filled in even when the scripted status is a failure, unlike the device count above.
    flags = detailFlags;
    serial = detailSerial;
    return st;
}

}  // namespace linamp::test
