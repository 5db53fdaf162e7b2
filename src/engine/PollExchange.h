#pragma once
// One poll exchange on the polling thread (tmrQueryTimer) and the outcome
// flags it leaves for the main-thread hand-offs. The flags and the frame are
// written here before a hand-off and read inside it; a link error goes to the
// fault hand-off as a value (TExecThread::ReportFault).

#include "engine/TExecThread.h"
#include "exchange/FrameIo.h"

namespace linamp {

struct PollFlags {
    bool QueryOk = false;       // a Complete response is in the frame
    bool NoAnswerSeen = false;  // the amplifier was silent
    bool LinkFailed = false;    // a link error, reported to the thread
};

class PollExchange {
public:
    explicit PollExchange(FrameIo& io) : io_(io) {}

    // Clean the line (purge the receive side, after a cut exchange once the
    // line is quiet), send the query, read the response, set a flag. Only the
    // receive side is purged: a key command written by the main thread an
    // instant earlier must not be thrown away.
    void tmrQueryTimer(TExecThread& thread);

    ScreenFrame Frame;
    PollFlags Flags;

private:
    FrameIo& io_;
};

}  // namespace linamp
