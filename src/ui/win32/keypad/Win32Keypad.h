#pragma once
// A keypad window of the Win32 front end: the full keypad or the basic one,
// as a tool window owned by the main window. It draws the buttons' down
// states and the lamps from the keypad model, and its enabled states from
// the hooks; it forwards clicks, right clicks and the wheel to the model and
// its keys to the key dispatch, and runs what they ask through the hooks. It
// decides nothing.
//
// Sizes are the designed ones at 96 DPI, scaled to the window's DPI, and
// widened (or made taller) as a whole where a caption in this system's fonts
// needs more room: no text is clipped, the title included.

#include <windows.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "keypad/KeyDispatch.h"
#include "keypad/KeypadColours.h"
#include "keypad/KeypadLayout.h"
#include "keypad/KeypadModel.h"
#include "profile/ProgramProfile.h"
#include "ui/win32/keypad/ControlAccessible.h"

namespace linamp::win32 {

// The desktop's colours for controls, and whether a high-contrast scheme is on.
struct SystemLook {
    SystemColours colours;
    bool highContrast;
};
SystemLook DesktopLook();

struct KeypadHooks {
    std::function<bool(FrontKey)> enabled;  // the key's action is enabled (session's ActionStates)
    std::function<void(FrontKey)> execute;  // run the key's action (the main window does it)
    std::function<void()> closedByUser;     // the operator closed the keypad: uncheck its action
    KeyDispatch* keys = nullptr;            // where the window's keys go
    std::function<SystemLook()> look = {};  // the desktop's (DesktopLook) when empty
};

// Text of '\n'-separated lines with the line ends Windows' controls break at
// (tool tips, edit controls).
std::wstring CrLfLines(const std::string& text);

class Win32Keypad {
public:
    Win32Keypad(HINSTANCE instance, HWND owner, Pad pad, KeypadModel& model,
                const ProgramProfile& profile, KeypadHooks hooks);
    ~Win32Keypad();
    Win32Keypad(const Win32Keypad&) = delete;
    Win32Keypad& operator=(const Win32Keypad&) = delete;

    HWND Window() const { return hwnd_; }
    HWND Tooltip() const { return tooltip_; }  // every button's and lamp's tip
    // Shown without taking the keyboard from the main window.
    void Show(bool shown);
    bool Shown() const;
    void Redraw();       // down states, lamps and enabled states from the model/hooks
    RECT Place() const;  // screen rectangle (KeyTop/KeyLeft come from it)
    void MoveTo(int left, int top);

    // The keypad's own key handler: key messages sent to its window or its
    // buttons reach it by themselves. A message loop that takes a key message
    // away before dispatching it may hand it here. True: nothing more is to
    // be done with it (false for the system keys, which still go on to
    // DefWindowProc, so Alt+F4 and the system menu keep working).
    bool HandleKey(UINT message, WPARAM wParam, LPARAM lParam);

    // Control IDs (GetDlgItem): one per button, one per lamp (FullLamp or
    // BasicBar order).
    static int ButtonId(FrontKey key) { return 1000 + static_cast<int>(key); }
    static int LampId(int lamp) { return 1100 + lamp; }

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR self);
    LRESULT Message(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT ButtonMessage(HWND button, FrontKey key, UINT message, WPARAM wParam, LPARAM lParam);

    void CreateControls();
    void AddTip(HWND control, const std::string& text);
    void PlaceTips();  // where the buttons are now
    void ApplyDpi(UINT dpi, const RECT* suggested);
    // The desktop's colours and its high contrast, read again when they change.
    void ReadSystemLook();
    void Paint();
    void DrawButton(const DRAWITEMSTRUCT& item, FrontKey key) const;
    void DrawLamp(const DRAWITEMSTRUCT& item, int lamp) const;
    bool Enabled(FrontKey key) const;
    void Execute(FrontKey key) const;
    int LampCount() const;
    LampLook LampShown(int lamp) const;
    // What a screen reader hears of a button or a lamp, by control id.
    std::optional<ControlFacts> Facts(int id) const;

    const Pad pad_;
    KeypadModel& model_;
    const KeypadLayout& layout_;
    const KeypadHooks hooks_;
    HWND hwnd_ = nullptr;
    HWND tooltip_ = nullptr;
    std::array<HWND, kFrontKeyCount> buttons_{};
    std::array<HWND, kFullLampCount> lamps_{};
    std::array<RECT, 3> panels_{};  // client coordinates; the full keypad has two
    int panelCount_ = 0;
    HFONT buttonFont_ = nullptr, lampFont_ = nullptr;
    UINT dpi_ = 96;
    int glyph_ = 16;  // arrow glyph size at this DPI
    SystemLook look_{};
    // What was drawn last, so Redraw repaints only what changed.
    std::array<bool, kFrontKeyCount> drawnDown_{};
    std::array<bool, kFrontKeyCount> drawnEnabled_{};
    std::uint8_t drawnLampBits_ = 0;
    std::array<bool, kFullLampCount> drawnLit_{};
    std::shared_ptr<ControlFactsSource> a11y_;
};

}  // namespace linamp::win32
