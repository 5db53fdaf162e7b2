/*
 * Lends a published descriptor to threads that hold a Use, and lets Withdraw take it back once the
 * last of them is done. A mutex guards the descriptors and the user count. A knock on the wake
 * channel tells waiting users to finish.
 */
#include "link/DescriptorLease.h"

#ifdef _WIN32
#include <winsock2.h>
#else
#include <unistd.h>
#endif

#include <cstdint>

namespace linamp {

DescriptorLease::Use::Use(DescriptorLease& lease) : lease_(lease) {
    std::lock_guard lock(lease_.mutex_);
    // Without a descriptor held_ is left unset, so the destructor does not lower a count that was
    // never raised.
    if (lease_.fds_.fd < 0) return;
    held_ = lease_.fds_;
    ++lease_.users_;
}

DescriptorLease::Use::~Use() {
    if (held_.fd < 0) return;
    std::lock_guard lock(lease_.mutex_);
    if (--lease_.users_ == 0) lease_.returned_.notify_all();
}

void DescriptorLease::SetWake(Descriptor wake, Descriptor knock) {
    std::lock_guard lock(mutex_);
    fds_.wake = wake;
    fds_.knock = knock;
}

void DescriptorLease::Publish(Descriptor fd) {
    std::lock_guard lock(mutex_);
    fds_.fd = fd;
}

void DescriptorLease::KnockLocked() const {
    if (fds_.knock < 0) return;
    // Eight bytes: what an eventfd takes, and a pipe or a datagram just as well.
    const std::uint64_t one = 1;
#ifdef _WIN32
    ::send(static_cast<SOCKET>(fds_.knock), reinterpret_cast<const char*>(&one), sizeof one, 0);
#else
    [[maybe_unused]] const ssize_t ignored = ::write(fds_.knock, &one, sizeof one);
#endif
}

void DescriptorLease::Knock() {
    std::lock_guard lock(mutex_);
    KnockLocked();
}

void DescriptorLease::ClearKnocks() {
    std::lock_guard lock(mutex_);
    if (fds_.wake < 0) return;
    // Non-blocking: a pipe reads empty, an eventfd once, a socket datagram by datagram.
    char sink[64];
#ifdef _WIN32
    while (::recv(static_cast<SOCKET>(fds_.wake), sink, sizeof sink, 0) > 0) {
    }
#else
    while (::read(fds_.wake, sink, sizeof sink) > 0) {
    }
#endif
}

DescriptorLease::Descriptors DescriptorLease::Withdraw() {
    std::unique_lock lock(mutex_);
    // The knock must precede the exchange, which also clears the knock descriptor. SetWake is
    // therefore needed again afterwards.
    if (fds_.fd >= 0) KnockLocked();
    const Descriptors taken = std::exchange(fds_, {});
    // Waiting frees the mutex so that users can return. The caller must hold no Use itself, or the
    // count never reaches zero.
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
