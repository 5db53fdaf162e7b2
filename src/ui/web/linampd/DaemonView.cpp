/*
 * Answers the session's requests to a user when nobody sits at a window. Boxes are flattened to
 * one line and go to the log and notice callbacks, questions get No at once, and queued jobs wait
 * until RunLater is called.
 */
#include "ui/web/linampd/DaemonView.h"

#include <utility>

namespace linamp {

// Empty lines leave no separator and carriage returns are dropped: "a\r\n\nb" becomes "a / b".
std::string OneLine(const std::string& text) {
    std::string line, part;
    auto flush = [&] {
        if (part.empty()) return;
        if (!line.empty()) line += " / ";
        line += part;
        part.clear();
    };
    for (const char c : text) {
        if (c == '\n')
            flush();
        else if (c != '\r')
            part += c;
    }
    flush();
    return line;
}

DaemonView::DaemonView(std::function<void(const std::string&)> log,
                       std::function<void(const std::string&)> notice)
    : log_(std::move(log)), notice_(std::move(notice)) {}

std::size_t DaemonView::RunLater() {
    std::size_t ran = 0;
    while (!later_.empty()) {
        // Taken off the queue before it runs, since the job may itself call Later and change the
        // deque.
        std::function<void()> job = std::move(later_.front());
        later_.pop_front();
        job();
        ++ran;
    }
    return ran;
}

void DaemonView::ShowBox(BoxKind kind, const std::string& text, const std::string& informative) {
    std::string said = OneLine(text);
    if (!informative.empty()) said += " (" + OneLine(informative) + ")";
    if (said == lastBox_) return;
    lastBox_ = said;
    log_((kind == BoxKind::Error ? "error: " : "") + said);
    notice_(said);
}

bool DaemonView::AskYesNo(const std::string& text) {
    log_(OneLine(text) + " No: nobody is there to answer");
    return false;
}

}  // namespace linamp
