#include "ui/win32/Win32WaitWindow.h"

#include <commctrl.h>

#include <algorithm>

#include "session/WindowTexts.h"
#include "ui/win32/Win32Ui.h"
#include "ui/win32/WinText.h"

namespace linamp::win32 {

namespace {
constexpr wchar_t kClass[] = L"TWaitForm";
constexpr int kAbortId = 1;
}  // namespace

TWaitForm::TWaitForm(HINSTANCE instance, HWND owner, const ProgramProfile& profile,
                     std::function<void()> aborted)
    : aborted_(std::move(aborted)), owner_(owner) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (!GetClassInfoExW(instance, kClass, &wc)) {
        wc.lpfnWndProc = &TWaitForm::Proc;
        wc.hInstance = instance;
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    dpi_ = GetDpiForWindow(owner);
    if (dpi_ == 0) dpi_ = USER_DEFAULT_SCREEN_DPI;
    hwnd_ = CreateWindowExW(WS_EX_APPWINDOW, kClass, Wide(profile.waitCaption).c_str(),
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, 0, 0,
                            Scaled(WaitWindow().size.width, dpi_),
                            Scaled(WaitWindow().size.height, dpi_), owner, nullptr, instance, this);
    font_ = MessageFont(dpi_);
    pbWait_ = CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd_,
                              nullptr, instance, nullptr);
    SendMessageW(pbWait_, PBM_SETRANGE32, 0, WaitWindow().barMax);
    stReason_ = CreateWindowExW(0, WC_STATICW, L"", WS_CHILD | SS_NOPREFIX | SS_LEFT, 0, 0, 10, 10,
                                hwnd_, nullptr, instance, nullptr);
    btnAbort_ = CreateWindowExW(0, WC_BUTTONW, Wide(WaitWindow().abortText).c_str(),
                                WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 0, 10, 10,
                                hwnd_, reinterpret_cast<HMENU>(kAbortId), instance, nullptr);
    for (HWND child : {stReason_, btnAbort_})
        SendMessageW(child, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    // Never narrower than its texts.
    const int captionWidth = TextSize(font_, Wide(profile.waitCaption)).cx + Scaled(64, dpi_);
    RECT r;
    GetWindowRect(hwnd_, &r);
    if (r.right - r.left < captionWidth)
        SetWindowPos(hwnd_, nullptr, 0, 0, captionWidth, r.bottom - r.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

TWaitForm::~TWaitForm() {
    if (hwnd_) {
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    DeleteObject(font_);
}

LRESULT CALLBACK TWaitForm::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* self =
            static_cast<TWaitForm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->hwnd_ = hwnd;
    }
    auto* self = reinterpret_cast<TWaitForm*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    return self ? self->Handle(msg, wParam, lParam) : DefWindowProcW(hwnd, msg, wParam, lParam);
}

LRESULT TWaitForm::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_COMMAND:
            // IDCANCEL and IDOK: Escape and Enter, as the dialog manager passes them on.
            if (LOWORD(wParam) == kAbortId || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK)
                btnAbortClick();
            return 0;
        case WM_ACTIVATE:
            // As a dialog does: back to the window, back to its button.
            if (LOWORD(wParam) != WA_INACTIVE) SetFocus(btnAbort_);
            return 0;
        case WM_CLOSE:
            btnAbortClick();
            return 0;
        case WM_SIZE:
            Layout();
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

void TWaitForm::btnAbortClick() {
    // Hidden is the abort signal; the session stops after the attempt under way.
    Hide();
    if (aborted_) aborted_();
}

void TWaitForm::Hide() {
    const bool active = GetActiveWindow() == hwnd_;
    ShowWindow(hwnd_, SW_HIDE);
    // Windows would pick any window to activate next, another program's too.
    if (active && owner_ && IsWindowVisible(owner_)) SetForegroundWindow(owner_);
}

void TWaitForm::Layout() {
    if (!pbWait_) return;
    RECT c;
    GetClientRect(hwnd_, &c);
    const WaitWindowLayout& look = WaitWindow();
    const int gap = Scaled(look.gap, dpi_), width = c.right - 2 * gap;
    const int barHeight = Scaled(look.barHeight, dpi_);
    const int buttonHeight = Scaled(look.buttonHeight, dpi_);
    int y = gap;
    MoveWindow(pbWait_, gap, y, width, barHeight, TRUE);
    y += barHeight + gap;
    if (!reason_.empty()) {
        RECT text{0, 0, width, 0};
        HDC dc = GetDC(hwnd_);
        HGDIOBJ old = SelectObject(dc, font_);
        DrawTextW(dc, reason_.c_str(), int(reason_.size()), &text,
                  DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
        SelectObject(dc, old);
        ReleaseDC(hwnd_, dc);
        MoveWindow(stReason_, gap, y, width, text.bottom, TRUE);
        y += text.bottom + gap;
    }
    const SIZE label = TextSize(font_, Wide(look.abortText));
    const int buttonWidth = std::min(
        width, std::max(Scaled(look.buttonMinWidth, dpi_), int(label.cx) + Scaled(24, dpi_)));
    MoveWindow(btnAbort_, (c.right - buttonWidth) / 2, y, buttonWidth, buttonHeight, TRUE);
    y += buttonHeight + gap;
    // Only the height follows the text: grown to show it all.
    if (y > c.bottom) {
        RECT w;
        GetWindowRect(hwnd_, &w);
        SetWindowPos(hwnd_, nullptr, 0, 0, w.right - w.left, w.bottom - w.top + (y - c.bottom),
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void TWaitForm::Show(const WaitState& wait) {
    SendMessageW(pbWait_, PBM_SETPOS, WPARAM(wait.percent * WaitWindow().barMax / 100), 0);
    const std::wstring reason = Wide(wait.reason);
    if (reason != reason_) {
        reason_ = reason;
        SetWindowTextW(stReason_, reason_.c_str());
        ShowWindow(stReason_, reason_.empty() ? SW_HIDE : SW_SHOWNA);
        Layout();
    }
    if (wait.shown == Shown()) return;
    if (!wait.shown) return Hide();
    // The keyboard only from a window of ours: a connect never takes it from
    // another program.
    if (GetActiveWindow() == nullptr) {
        ShowWindow(hwnd_, SW_SHOWNA);
        return;
    }
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    SetFocus(btnAbort_);
}

void TWaitForm::MoveTo(int left, int top) {
    SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int TWaitForm::Progress() const {
    return int(SendMessageW(pbWait_, PBM_GETPOS, 0, 0));
}

}  // namespace linamp::win32
