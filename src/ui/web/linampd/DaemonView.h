#pragma once
// The session's view in linampd, which has no window: a box is a log line
// and a notice the web page shows, a question is answered No, no file is
// asked for, and jobs for later run from the daemon's loop.

#include <deque>
#include <functional>
#include <string>

#include "session/WindowlessView.h"

namespace linamp {

class DaemonView : public WindowlessView {
public:
    // log: one line, without its end; notice: a box's text for the page
    // (the page shows it until the next one, or "" once online again).
    DaemonView(std::function<void(const std::string&)> log,
               std::function<void(const std::string&)> notice);

    // Runs the jobs queued with Later, also those they queue; returns how many ran.
    std::size_t RunLater();
    bool LaterPending() const { return !later_.empty(); }
    // The same box again, while nothing else happened, is no news: a
    // connect that keeps failing is said once, not per attempt.
    void ForgetLastBox() { lastBox_.clear(); }

    void ShowBox(BoxKind kind, const std::string& text, const std::string& informative) override;
    bool AskYesNo(const std::string& text) override;
    void Later(std::function<void()> job) override { later_.push_back(std::move(job)); }

private:
    std::function<void(const std::string&)> log_;
    std::function<void(const std::string&)> notice_;
    std::deque<std::function<void()>> later_;
    std::string lastBox_;
};

// A box's text on one line: its line breaks as " / ".
std::string OneLine(const std::string& text);

}  // namespace linamp
