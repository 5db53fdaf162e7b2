#pragma once
// TWaitForm: the connect wait window, with the progress bar of the attempts,
// why the last one failed, and "Abort process". It takes the keyboard when it
// comes up (Abort focused) and is a window of its own in Alt+Tab, so a connect
// can be aborted without a mouse. Closing it, by the button (Enter, Space),
// its close box or Escape, hides it and asks for the abort; the keyboard then
// goes back to the main window.

#include <windows.h>

#include <functional>
#include <string>

#include "session/TerminalView.h"
#include "profile/ProgramProfile.h"

namespace linamp::win32 {

class TWaitForm {
public:
    TWaitForm(HINSTANCE instance, HWND owner, const ProgramProfile& profile,
              std::function<void()> aborted);
    ~TWaitForm();
    TWaitForm(const TWaitForm&) = delete;
    TWaitForm& operator=(const TWaitForm&) = delete;

    HWND Window() const { return hwnd_; }
    void Show(const WaitState& wait);
    void MoveTo(int left, int top);
    bool Shown() const { return IsWindowVisible(hwnd_) != FALSE; }
    int Progress() const;  // pbWait's position, 0..WaitWindow().barMax

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    void Layout();
    void btnAbortClick();
    void Hide();

    std::function<void()> aborted_;
    HWND owner_ = nullptr;
    HWND hwnd_ = nullptr, pbWait_ = nullptr, stReason_ = nullptr, btnAbort_ = nullptr;
    HFONT font_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    std::wstring reason_;
};

}  // namespace linamp::win32
