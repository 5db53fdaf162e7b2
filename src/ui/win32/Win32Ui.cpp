#include "ui/win32/Win32Ui.h"

#include <commctrl.h>

#include <algorithm>
#include <cstring>

#include "ui/win32/WinText.h"

namespace linamp::win32 {

HFONT MessageFont(UINT dpi, int weight, bool italic, int pixelHeight, const wchar_t* face) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
        metrics.lfMessageFont.lfHeight = -Scaled(12, dpi);
    }
    LOGFONTW font = metrics.lfMessageFont;
    if (pixelHeight > 0) font.lfHeight = -Scaled(pixelHeight, dpi);
    font.lfWeight = weight;
    font.lfItalic = italic;
    if (face) wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
    return CreateFontIndirectW(&font);
}

HFONT FontOf(const FontSpec& spec, UINT dpi) {
    const int pixels = spec.unit == FontSpec::Unit::Pixels
                           ? spec.size
                           : MulDiv(spec.size, USER_DEFAULT_SCREEN_DPI, 72);
    const char* face = spec.scalableFamily ? spec.scalableFamily : spec.family;
    const std::wstring wide = face ? Wide(face) : std::wstring();
    return MessageFont(dpi, spec.weight, false, pixels, face ? wide.c_str() : nullptr);
}

SIZE TextSize(HFONT font, const std::wstring& text) {
    const std::wstring shown = ShownText(text);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    SIZE size{};
    GetTextExtentPoint32W(dc, shown.c_str(), int(shown.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return size;
}

std::vector<RECT> WorkAreas() {
    std::vector<RECT> areas;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                auto& list = *reinterpret_cast<std::vector<RECT>*>(data);
                if (info.dwFlags & MONITORINFOF_PRIMARY)
                    list.insert(list.begin(), info.rcWork);
                else
                    list.push_back(info.rcWork);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&areas));
    return areas;
}

INT_PTR ModalDialog::Run(HINSTANCE instance, HWND owner) {
    instance_ = instance;
    // An empty template: the controls are made in Init, in pixels.
    struct {
        DLGTEMPLATE head;
        WORD menu, cls, title;
    } blank{};
    blank.head.style = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
    blank.head.cx = 100;
    blank.head.cy = 50;
    return DialogBoxIndirectParamW(instance, &blank.head, owner, &ModalDialog::Proc,
                                   reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK ModalDialog::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ModalDialog* self = nullptr;
    if (msg == WM_INITDIALOG) {
        self = reinterpret_cast<ModalDialog*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        self->hwnd_ = hwnd;
        self->Init();
        return TRUE;
    }
    self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    if (!self) return FALSE;
    INT_PTR result = 0;
    if (msg != WM_COMMAND && self->Message(msg, wParam, lParam, &result)) {
        SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
        return result ? result : TRUE;
    }
    switch (msg) {
        case WM_COMMAND: {
            const int id = LOWORD(wParam);
            if (self->Command(id, HIWORD(wParam), reinterpret_cast<HWND>(lParam))) return TRUE;
            if (id == IDOK || id == IDCANCEL) {
                self->Ending(id);
                EndDialog(hwnd, id);
                return TRUE;
            }
            return FALSE;
        }
        case WM_DESTROY:
            self->Finish();
            return FALSE;
    }
    return FALSE;
}

void ModalDialog::Init() {
    dpi_ = GetDpiForWindow(hwnd_);
    if (dpi_ == 0) dpi_ = USER_DEFAULT_SCREEN_DPI;
    font_ = MessageFont(dpi_);
    SetWindowTextW(hwnd_, caption_.c_str());
    neededWidth_ = S(width_);
    Build();
    // The client size asked for, or wider where a text or the title needs it
    // (the controls centred in what the title adds); centred on the screen
    // of the owner.
    const int content = std::max(S(width_), neededWidth_);
    const int width = std::max(content, TitleWidth());
    if (const int shift = (width - content) / 2; shift > 0) {
        for (HWND c = GetWindow(hwnd_, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
            RECT at{};
            GetWindowRect(c, &at);
            MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&at), 2);
            SetWindowPos(c, nullptr, at.left + shift, at.top, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
    RECT r{0, 0, width, S(height_)};
    const DWORD style = DWORD(GetWindowLongPtrW(hwnd_, GWL_STYLE));
    const DWORD exStyle = DWORD(GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
    AdjustWindowRectExForDpi(&r, style, FALSE, exStyle, dpi_);
    const int w = r.right - r.left, h = r.bottom - r.top;
    HWND owner = GetWindow(hwnd_, GW_OWNER);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(MonitorFromWindow(owner ? owner : hwnd_, MONITOR_DEFAULTTOPRIMARY), &info);
    const RECT& a = info.rcWork;
    SetWindowPos(hwnd_, nullptr, a.left + (a.right - a.left - w) / 2,
                 a.top + (a.bottom - a.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The client width the title bar needs for the whole caption beside the
// icon and the caption buttons.
int ModalDialog::TitleWidth() const {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_))
        return 0;
    const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
    const int text = TextSize(font, caption_).cx;
    DeleteObject(font);
    return text + GetSystemMetricsForDpi(SM_CXSMICON, dpi_) +
           3 * GetSystemMetricsForDpi(SM_CXSIZE, dpi_) + S(24);
}

void ModalDialog::Finish() {
    if (font_) DeleteObject(font_);
    font_ = nullptr;
    hwnd_ = nullptr;
}

HWND ModalDialog::Add(const wchar_t* cls, const std::wstring& text, DWORD style, int id, int x,
                      int y, int w, int h, bool fit, int extra, DWORD exStyle) {
    int width = S(w);
    if (fit) {
        const int needed = TextSize(font_, text).cx + S(extra);
        if (needed > width) {
            // A right-aligned text keeps its right edge.
            if ((style & SS_TYPEMASK) == SS_RIGHT && std::wstring_view(cls) == WC_STATICW)
                x -= MulDiv(needed - width, USER_DEFAULT_SCREEN_DPI, int(dpi_));
            width = needed;
        }
    }
    HWND control = CreateWindowExW(
        exStyle, cls, text.c_str(), WS_CHILD | WS_VISIBLE | style, S(std::max(x, 0)), S(y), width,
        S(h), hwnd_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    neededWidth_ = std::max(neededWidth_, S(std::max(x, 0)) + width + S(8));
    return control;
}

HWND ModalDialog::Add(const wchar_t* cls, const ControlPlace& place, DWORD style, int id, bool fit,
                      int extra) {
    const Box& b = place.box;
    return Add(cls, Wide(place.text), style, id, b.left, b.top, b.width, b.height, fit, extra);
}

}  // namespace linamp::win32
