/*
 * Gives screen readers the display's text in two ways. AnswerDisplayObject hands out an object
 * that reads the text afresh from the shared source at each request. DisplayAnnouncer raises
 * value-change events: Changed and Expired ask the throttle whether to announce now, and otherwise
 * Arm sets a timer for the time it names.
 */
#include "ui/win32/DisplayAccessible.h"

#include <oleacc.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "ui/win32/WinText.h"
#include "ui/win32/keypad/AccessibleOver.h"

namespace linamp::win32 {

namespace {

using namespace std::chrono_literals;

// Name, value and role are ours: a read-only text.
class DisplayObject final : public AccessibleOver {
public:
    DisplayObject(HWND display, IAccessible* standard, std::shared_ptr<DisplayTextSource> source)
        : AccessibleOver(display, standard), source_(std::move(source)) {}

private:
    HRESULT OwnText(AccText which, std::optional<std::wstring>& text) const override {
        if (which == AccText::Name) text = kDisplayAccessibleName;
        if (which != AccText::Value) return S_OK;
        // An empty std::function throws when called, so it is tested first.
        if (!source_->text) return CO_E_OBJNOTCONNECTED;  // the window is gone
        text = Wide(source_->text());
        return S_OK;
    }
    std::optional<LONG> OwnRole() const override { return ROLE_SYSTEM_TEXT; }
    LONG AddedState() const override { return STATE_SYSTEM_READONLY; }

    std::shared_ptr<DisplayTextSource> source_;
};

}  // namespace

LRESULT AnswerDisplayObject(HWND display, WPARAM wParam, LPARAM lParam,
                            const std::shared_ptr<DisplayTextSource>& source) {
    // The object id comes as a DWORD, sign-extended or not.
    if (LONG(DWORD(lParam)) != OBJID_CLIENT) return 0;
    // Without an object the answer is 0, the same as for object ids not handled here.
    DisplayObject* object = AccessibleOver::Make<DisplayObject>(display, source);
    return object ? object->Answer(wParam) : 0;
}

DisplayAnnouncer::DisplayAnnouncer(HWND display, std::function<std::string()> text)
    : display_(display), text_(std::move(text)), throttle_(250ms) {}

DisplayAnnouncer::~DisplayAnnouncer() {
    if (armed_) KillTimer(display_, kTimerId);
}

void DisplayAnnouncer::Changed() {
    if (throttle_.Changed(ChangeThrottle::Clock::now()))
        Announce();
    else
        Arm();
}

void DisplayAnnouncer::Expired() {
    // A window timer repeats until it is killed. armed_ must be cleared too, or Arm would refuse
    // to set the next one.
    KillTimer(display_, kTimerId);
    armed_ = false;
    if (throttle_.Expired(ChangeThrottle::Clock::now()))
        Announce();
    else
        Arm();  // a timer may run out a little before the throttle's clock
}

void DisplayAnnouncer::Arm() {
    const auto due = throttle_.Due();
    // A running timer already covers this change, since the text is read only when it is
    // announced.
    if (!due || armed_) return;
    const auto wait =
        std::chrono::ceil<std::chrono::milliseconds>(*due - ChangeThrottle::Clock::now());
    // At least 1 ms: once the due time has passed the wait is zero or negative, and a negative
    // value would turn into a huge UINT. If SetTimer fails, armed_ stays false and the next change
    // tries again.
    armed_ = SetTimer(display_, kTimerId, UINT(std::max<long long>(wait.count(), 1)), nullptr) != 0;
}

void DisplayAnnouncer::Announce() {
    // Nobody listening: no text is made, and the next listener hears it all.
    if (!IsWinEventHookInstalled(EVENT_OBJECT_VALUECHANGE)) {
        known_ = false;
        return;
    }
    std::string now = text_();
    // A change that leaves the text as last told raises no event. The comparison counts only while
    // known_ is set, so the first text after a time without listeners is told even if it is the
    // same.
    if (known_ && now == announced_) return;
    announced_ = std::move(now);
    known_ = true;
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, display_, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace linamp::win32
