/*
 * Turns a wake-up from the queue into a drain on the notifier's thread, by way of an eventfd
 * counter.
 */
#include "ui/qt/QueueWaker.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cstdint>
#include <stdexcept>

namespace linamp {

QueueWaker::QueueWaker(MainThreadQueue& queue, QObject* parent) : QObject(parent), queue_(queue) {
    fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd_ < 0) throw std::runtime_error("Cannot create the main thread's wake-up channel.");
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &QueueWaker::Drain);
    queue_.SetWaker([this] { Wake(); });
}

QueueWaker::~QueueWaker() {
    // The waker goes first, so the queue no longer calls Wake on a closed descriptor.
    queue_.SetWaker({});
    delete notifier_;
    ::close(fd_);
}

void QueueWaker::Wake() {
    const std::uint64_t one = 1;
    // A full counter still wakes the reader; nothing to do about a failure.
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

void QueueWaker::Drain() {
    std::uint64_t count = 0;
    // Reading resets the counter, so several wakes make one drain. A wake during the drain raises
    // the notifier again.
    [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    queue_.Drain();
}

}  // namespace linamp
