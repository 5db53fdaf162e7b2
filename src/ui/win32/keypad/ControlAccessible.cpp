/*
 * Gives a keypad control an accessible object whose texts and extra state are fetched from the
 * keypad at each request. The object shares ownership of the source but not of the keypad: once
 * the keypad has emptied the function in it, Facts finds nothing and the standard object answers
 * alone.
 */
#include "ui/win32/keypad/ControlAccessible.h"

#include <utility>

#include "ui/win32/keypad/AccessibleOver.h"

namespace linamp::win32 {

namespace {

// Name, description, value and state from the keypad.
class ControlObject final : public AccessibleOver {
public:
    ControlObject(HWND control, IAccessible* standard, std::shared_ptr<ControlFactsSource> source)
        : AccessibleOver(control, standard),
          id_(GetDlgCtrlID(control)),
          source_(std::move(source)) {}

private:
    std::optional<ControlFacts> Facts() const {
        if (!source_->facts) return std::nullopt;  // the keypad is gone
        return source_->facts(id_);
    }
    HRESULT OwnText(AccText which, std::optional<std::wstring>& text) const override {
        const auto facts = Facts();
        if (!facts) return S_OK;
        switch (which) {
            case AccText::Name:
                text = facts->name;
                break;
            case AccText::Description:
                text = facts->description;
                break;
            case AccText::Value:
                // May be without a value; the base class then asks the standard object.
                text = facts->value;
                break;
        }
        return S_OK;
    }
    LONG AddedState() const override {
        const auto facts = Facts();
        return facts ? facts->addedState : 0;
    }

    int id_;
    std::shared_ptr<ControlFactsSource> source_;
};

}  // namespace

LRESULT AnswerControlObject(HWND control, WPARAM wParam, LPARAM lParam,
                            const std::shared_ptr<ControlFactsSource>& source) {
    // The object id comes as a DWORD, sign-extended or not.
    if (LONG(DWORD(lParam)) != OBJID_CLIENT || !source->facts) return 0;
    // Asked before an object is made, so an unknown control gets 0 and the caller can go on to the
    // default handling.
    if (!source->facts(GetDlgCtrlID(control))) return 0;
    ControlObject* object = AccessibleOver::Make<ControlObject>(control, source);
    return object ? object->Answer(wParam) : 0;
}

}  // namespace linamp::win32
