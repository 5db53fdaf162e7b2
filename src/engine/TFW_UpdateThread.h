#pragma once
// The one-shot worker: runs one job (connect, power-on pulse, firmware update)
// and reports progress through its own hand-off.

#include <functional>
#include <memory>
#include <string>

#include "engine/WorkerThread.h"

namespace linamp {

class TFW_UpdateThread : public WorkerThread {
public:
    using Method = std::function<void(TFW_UpdateThread&)>;

    // Starts at once with work on the worker and progress (may be empty) as
    // the main-thread hand-off of PostProgress.
    static std::shared_ptr<TFW_UpdateThread> Create(MainThreadQueue& queue, Method work,
                                                    Method progress = {},
                                                    FatalHandler onFatal = {});
    ~TFW_UpdateThread() override;

    // Stores text and runs the progress hand-off on the main thread, waiting
    // until it has returned.
    void PostProgress(const std::string& text);

    // Last progress text; read by the progress hand-off.
    std::string ProgressText;

    TFW_UpdateThread(MainThreadQueue& queue, Method work, Method progress);

protected:
    void Execute() override;

private:
    Method work_, progress_;
};

}  // namespace linamp
