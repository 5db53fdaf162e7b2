#include "engine/PollExchange.h"

namespace linamp {

PollResult PollExchange::tmrQueryTimer() {
    PollResult result;
    try {
        DeviceLink& link = io_.Link();
        const LinkStatus purged = link.CleanLine();
        if (io_.Checker().Profile().checkPollPurge) io_.Checker().Check(purged, Site::PollPurge);
        std::uint32_t written = 0;
        io_.Checker().Check(link.Write(kQueryFrame.data(), kQueryFrame.size(), written),
                            Site::PollWrite);
        switch (io_.ReadResponse(result.frame)) {
            case ResponseOutcome::Complete: result.outcome = PollResult::Outcome::Answered; break;
            case ResponseOutcome::NoAnswer: result.outcome = PollResult::Outcome::Silent; break;
            case ResponseOutcome::Malformed: break;
        }
    } catch (const FT_Exception& e) {
        // A cancelled exchange was stopped on purpose: no fault to report.
        if (io_.Link().IoCancelled()) return {};
        // Asked here, on the thread whose call failed, before the port reset
        // below can change what the link knows.
        result.fault = {e.what(), io_.Link().LossReason()};
        // Here, not in the hand-off: a USB port reset may take a while, and
        // the main thread never waits on the wire.
        io_.Link().CyclePort();
        result.outcome = PollResult::Outcome::LinkFailed;
    }
    return result;
}

}  // namespace linamp
