#pragma once
// One poll exchange on the polling thread (tmrQueryTimer). What it brought
// back is returned, and the poll thread hands it over as a value: nothing
// here is shared with the main thread.

#include "engine/TExecThread.h"
#include "exchange/FrameIo.h"

namespace linamp {

class PollExchange {
public:
    explicit PollExchange(FrameIo& io) : io_(io) {}

    // Clean the line (purge the receive side, after a cut exchange once the
    // line is quiet), send the query, read the response, set a flag. Only the
    // receive side is purged: a key command written by the main thread an
    // instant earlier must not be thrown away.
    PollResult tmrQueryTimer();

private:
    FrameIo& io_;
};

}  // namespace linamp
