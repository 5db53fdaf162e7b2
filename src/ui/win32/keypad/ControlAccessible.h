#pragma once
// A keypad control as a screen reader finds it over MSAA: the standard
// object of its window, with what the keypad knows and Windows cannot (a
// latched key is pressed, a lamp is lit or dark) told over it.

#include <windows.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace linamp::win32 {

// What the keypad tells of one of its controls, over the standard object's.
struct ControlFacts {
    std::wstring name, description;
    std::optional<std::wstring> value;  // none: the standard object's
    LONG addedState = 0;                // STATE_SYSTEM_ bits over the standard's
};

// Where the objects ask, by control id. The keypad empties it when it goes:
// a reader may hold an object longer than the keypad lives.
struct ControlFactsSource {
    std::function<std::optional<ControlFacts>(int id)> facts;
};

// The answer to a control's WM_GETOBJECT; 0 for objects other than its
// client, or a control the source knows nothing of.
LRESULT AnswerControlObject(HWND control, WPARAM wParam, LPARAM lParam,
                            const std::shared_ptr<ControlFactsSource>& source);

}  // namespace linamp::win32
