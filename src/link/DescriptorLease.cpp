#include "link/DescriptorLease.h"

#include <unistd.h>

#include <cstdint>

namespace linamp {

DescriptorLease::Use::Use(DescriptorLease& lease) : lease_(lease) {
    std::lock_guard lock(lease_.mutex_);
    if (lease_.fds_.fd < 0) return;
    held_ = lease_.fds_;
    ++lease_.users_;
}

DescriptorLease::Use::~Use() {
    if (held_.fd < 0) return;
    std::lock_guard lock(lease_.mutex_);
    if (--lease_.users_ == 0) lease_.returned_.notify_all();
}

void DescriptorLease::SetWake(int wake, int knock) {
    std::lock_guard lock(mutex_);
    fds_.wake = wake;
    fds_.knock = knock;
}

void DescriptorLease::Publish(int fd) {
    std::lock_guard lock(mutex_);
    fds_.fd = fd;
}

void DescriptorLease::KnockLocked() const {
    if (fds_.knock < 0) return;
    // Eight bytes: what an eventfd takes, and a pipe just as well.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(fds_.knock, &one, sizeof one);
}

void DescriptorLease::Knock() {
    std::lock_guard lock(mutex_);
    KnockLocked();
}

void DescriptorLease::ClearKnocks() {
    std::lock_guard lock(mutex_);
    if (fds_.wake < 0) return;
    // Non-blocking: a pipe reads empty, an eventfd once.
    char sink[64];
    while (::read(fds_.wake, sink, sizeof sink) > 0) {
    }
}

DescriptorLease::Descriptors DescriptorLease::Withdraw() {
    std::unique_lock lock(mutex_);
    if (fds_.fd >= 0) KnockLocked();
    const Descriptors taken = std::exchange(fds_, {});
    returned_.wait(lock, [this] { return users_ == 0; });
    return taken;
}

bool DescriptorLease::Published() const {
    std::lock_guard lock(mutex_);
    return fds_.fd >= 0;
}

int DescriptorLease::Lent() const {
    std::lock_guard lock(mutex_);
    return users_;
}

}  // namespace linamp
