/*
 * Runs one job on its own thread. Create finishes the object before Launch starts Execute, and
 * PostProgress, when a progress method is set, blocks the worker while the main thread reads
 * ProgressText, so the string needs no lock.
 */
#include "engine/TFW_UpdateThread.h"

namespace linamp {

TFW_UpdateThread::TFW_UpdateThread(MainThreadQueue& queue, Method work, Method progress)
    : WorkerThread(queue), work_(std::move(work)), progress_(std::move(progress)) {}

std::shared_ptr<TFW_UpdateThread> TFW_UpdateThread::Create(MainThreadQueue& queue, Method work,
                                                           Method progress,
                                                           FatalHandler onFatal) {
    auto thread = std::make_shared<TFW_UpdateThread>(queue, std::move(work), std::move(progress));
    thread->Launch(std::move(onFatal));
    return thread;
}

// Joins while work_ and progress_ still exist; the base destructor runs only after they are gone.
TFW_UpdateThread::~TFW_UpdateThread() { StopAndJoin(); }

void TFW_UpdateThread::PostProgress(const std::string& text) {
    ProgressText = text;
    if (progress_) Synchronize([this] { progress_(*this); });
}

void TFW_UpdateThread::Execute() {
    if (work_) work_(*this);
}

}  // namespace linamp
