#pragma once
// Why an open link failed, for DeviceLink::LossReason: the first cause a
// failing driver call gave since Open (what fails after a hang-up comes of
// it). Kept by the calls' threads, read on the one whose call failed.

#include <mutex>
#include <utility>

#include "link/OpenFailure.h"

namespace linamp {

class LossRecord {
public:
    void Clear() {
        std::lock_guard lock(mutex_);
        why_ = {};
    }
    // Keeps `why` unless a cause is kept already.
    void Keep(OpenFailure why) {
        std::lock_guard lock(mutex_);
        if (!why_.Known()) why_ = std::move(why);
    }
    OpenFailure Get() const {
        std::lock_guard lock(mutex_);
        return why_;
    }

private:
    mutable std::mutex mutex_;
    OpenFailure why_;
};

}  // namespace linamp
