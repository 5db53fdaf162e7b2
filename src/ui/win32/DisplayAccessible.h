#pragma once
// The display area as a screen reader finds it over MSAA: the read-only text
// object "Amplifier display" whose value is the session's text of the
// display. Place, parent and navigation are the standard object's of the
// display's window.

#include <windows.h>

#include <functional>
#include <memory>
#include <string>

#include "display/ChangeThrottle.h"

namespace linamp::win32 {

inline constexpr wchar_t kDisplayAccessibleName[] = L"Amplifier display";

// Where the objects read the text. The window empties it when it goes: a
// reader may hold an object longer than the window lives.
struct DisplayTextSource {
    std::function<std::string()> text;
};

// The answer to the display window's WM_GETOBJECT; 0 for objects other than
// its client (DefWindowProc then answers those).
LRESULT AnswerDisplayObject(HWND display, WPARAM wParam, LPARAM lParam,
                            const std::shared_ptr<DisplayTextSource>& source);

// Tells the display's value changes to whoever hooked them, at most four a
// second; a change that comes too soon is told once the quarter second is
// over. Runs a timer of the display window, whose WM_TIMER comes to Expired.
class DisplayAnnouncer {
public:
    static constexpr UINT_PTR kTimerId = 1;

    DisplayAnnouncer(HWND display, std::function<std::string()> text);
    ~DisplayAnnouncer();
    DisplayAnnouncer(const DisplayAnnouncer&) = delete;
    DisplayAnnouncer& operator=(const DisplayAnnouncer&) = delete;

    // The display or the state shown with it changed.
    void Changed();
    void Expired();

private:
    void Arm();
    void Announce();

    HWND display_;
    std::function<std::string()> text_;
    ChangeThrottle throttle_;
    bool armed_ = false;
    bool known_ = false;  // announced_ is what a reader was last told
    std::string announced_;
};

}  // namespace linamp::win32
