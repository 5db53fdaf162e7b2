#pragma once
// Wakes the main thread's event loop to drain the hand-off queue. Workers only
// write to an eventfd; a socket notifier on the main thread drains. Nothing
// crosses threads through Qt's event queue, and a waker that is gone takes its
// notifier along, so no drain is ever delivered to a queue that has ended.

#include <QObject>

#include "engine/MainThreadQueue.h"

class QSocketNotifier;

namespace linamp {

class QueueWaker : public QObject {
public:
    // Installs itself as queue's waker; uninstalls at destruction.
    explicit QueueWaker(MainThreadQueue& queue, QObject* parent = nullptr);
    ~QueueWaker() override;
    QueueWaker(const QueueWaker&) = delete;
    QueueWaker& operator=(const QueueWaker&) = delete;

private:
    void Wake();   // any thread
    void Drain();  // main thread

    MainThreadQueue& queue_;
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace linamp
