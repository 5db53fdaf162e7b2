#include "ui/win32/keypad/Win32Keypad.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"
#include "keypad/KeypadTips.h"
#include "keypad/LampRules.h"
#include "platform/WholeFile.h"

namespace linamp::win32 {

namespace {

using K = FrontKey;

// Designed places in client coordinates at 96 DPI.
struct Box {
    int left, top, width, height;
};
struct ButtonPlace {
    K key;
    Box box;
};
struct LampPlace {
    Box box;
    const char* caption;  // drawn on the full keypad; the basic keypad's bars only name it
};

constexpr int kLeftPanel = 7, kRightPanel = 260, kPanelTop = 11;
constexpr Box FullButton(int panel, int left, int top) {
    return {panel + left, kPanelTop + top, 56, 22};
}

constexpr SIZE kFullClient{508, 152};
constexpr Box kFullPanels[] = {{kLeftPanel, kPanelTop, 242, 132},
                               {kRightPanel, kPanelTop, 242, 132}};
constexpr ButtonPlace kFullButtons[] = {
    {K::Input, FullButton(kLeftPanel, 9, 16)},
    {K::Ant, FullButton(kLeftPanel, 65, 16)},
    {K::LMinus, FullButton(kLeftPanel, 121, 16)},
    {K::LPlus, FullButton(kLeftPanel, 177, 16)},
    {K::BandMinus, FullButton(kLeftPanel, 9, 57)},
    {K::BandPlus, FullButton(kLeftPanel, 65, 57)},
    {K::CMinus, FullButton(kLeftPanel, 121, 57)},
    {K::CPlus, FullButton(kLeftPanel, 177, 57)},
    {K::Tune, FullButton(kLeftPanel, 149, 97)},
    {K::Display, FullButton(kRightPanel, 9, 16)},
    {K::LeftArrow, FullButton(kRightPanel, 65, 16)},
    {K::RightArrow, FullButton(kRightPanel, 121, 16)},
    {K::On, FullButton(kRightPanel, 177, 16)},
    {K::Power, FullButton(kRightPanel, 9, 57)},
    {K::Cat, FullButton(kRightPanel, 65, 57)},
    {K::Set, FullButton(kRightPanel, 121, 57)},
    {K::Off, FullButton(kRightPanel, 177, 57)},
    {K::Operate, FullButton(kRightPanel, 37, 97)},
};
// In FullLamp order.
constexpr LampPlace kFullLamps[kFullLampCount] = {
    {{kLeftPanel + 15, kPanelTop + 100, 40, 16}, "AL"},
    {{kLeftPanel + 57, kPanelTop + 100, 40, 16}, "TUNE"},
    {{kLeftPanel + 99, kPanelTop + 100, 40, 16}, "SET"},
    {{kRightPanel + 145, kPanelTop + 100, 40, 15}, "OP"},
    {{kRightPanel + 187, kPanelTop + 100, 40, 15}, "TX"},
    {{kRightPanel + 103, kPanelTop + 100, 40, 15}, "ON"},
};

constexpr SIZE kBasicClient{143, 169};
constexpr int kOnPanel = 7, kOperatePanel = 53, kTunePanel = 121, kBasicLeft = 7;
constexpr Box kBasicPanels[] = {{kBasicLeft, kOnPanel, 130, 43},
                                {kBasicLeft, kOperatePanel, 130, 66},
                                {kBasicLeft, kTunePanel, 130, 43}};
constexpr Box BasicButton(int panel, int left, int top, int width) {
    return {kBasicLeft + left, panel + top, width, 22};
}
constexpr ButtonPlace kBasicButtons[] = {
    {K::On, BasicButton(kOnPanel, 3, 15, 61)},
    {K::Off, BasicButton(kOnPanel, 64, 15, 62)},
    {K::Operate, BasicButton(kOperatePanel, 3, 15, 61)},
    {K::Power, BasicButton(kOperatePanel, 64, 15, 62)},
    {K::Input, BasicButton(kOperatePanel, 3, 38, 61)},
    {K::Ant, BasicButton(kOperatePanel, 64, 38, 62)},
    {K::Tune, BasicButton(kTunePanel, 3, 15, 61)},
    {K::Display, BasicButton(kTunePanel, 64, 15, 62)},
};
// In BasicBar order. The serial program's TUNE bar sits one pixel further left.
LampPlace BasicBarPlace(int bar, const ProgramProfile& profile) {
    const bool serial = profile.link == LinkKind::Serial;
    switch (static_cast<BasicBar>(bar)) {
        case BasicBar::Alarm:
            return {{kBasicLeft + 64, kTunePanel + 4, 62, 10}, "AL"};
        case BasicBar::Tune:
            return {{kBasicLeft + (serial ? 3 : 4), kTunePanel + 4, serial ? 61 : 60, 10}, "TUNE"};
        case BasicBar::Op:
            return {{kBasicLeft + 4, kOperatePanel + 4, 122, 10}, "OP"};
        case BasicBar::On:
            break;
    }
    return {{kBasicLeft + 4, kOnPanel + 4, 122, 10}, "ON"};
}

std::span<const ButtonPlace> ButtonsOf(Pad pad) {
    if (pad == Pad::Full) return kFullButtons;
    return kBasicButtons;
}

std::wstring Wide(const char* utf8) {
    return WidePath(utf8);
}
std::wstring Wide(std::string_view utf8) {
    return WidePath(std::string(utf8));
}

}  // namespace

std::wstring CrLfLines(const std::string& text) {
    std::wstring lines;
    for (wchar_t c : Wide(text)) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}

namespace {

// -1: a left arrow before the caption (minus keys), 1: a right arrow after it.
int ArrowOf(K key) {
    const WheelPair pair = PairOf(key);
    if (pair == WheelPair::None) return 0;
    return KeysOf(pair).minus == key ? -1 : 1;
}

// The - and + keys keep the default room between glyph and caption; L, C and
// BAND put them side by side.
int ArrowSpacing(K key) {
    return PairOf(key) == WheelPair::Arrows ? 4 : 0;
}

// Room inside a button's edges, each side, at 96 DPI: the edge's two pixels and air.
constexpr int kButtonPadX = 4, kButtonPadY = 3, kLampPad = 2;

std::optional<K> KeyOfButton(int id) {
    const int k = id - Win32Keypad::ButtonId(K::Input);
    if (k < 0 || k >= kFrontKeyCount) return std::nullopt;
    return static_cast<K>(k);
}

// Windows' virtual keys are the model's: letters, and the plus and minus keys
// of both the main keyboard and the numeric pad.
int VirtualKeyOf(WPARAM key) {
    if (key >= 'A' && key <= 'Z') return int(key);
    switch (key) {
        case VK_ADD:
            return vk::Add;
        case VK_SUBTRACT:
            return vk::Subtract;
        case VK_OEM_PLUS:
            return vk::OemPlus;
        case VK_OEM_MINUS:
            return vk::OemMinus;
        default:
            return vk::None;
    }
}

HFONT MakeFont(const wchar_t* face, int points, UINT dpi) {
    return CreateFontW(-MulDiv(points, int(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, face);
}

SIZE TextSize(HDC dc, HFONT font, const std::wstring& text, UINT prefix) {
    const HGDIOBJ old = SelectObject(dc, font);
    RECT r{};
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | prefix);
    SelectObject(dc, old);
    return {r.right - r.left, r.bottom - r.top};
}

// A filled triangle in a square of `size` at (left, top), pointing left or right.
void DrawArrow(HDC dc, int left, int top, int size, bool pointsRight, COLORREF colour) {
    auto at = [&](int x, int y) {
        return POINT{left + MulDiv(x, size, 16), top + MulDiv(y, size, 16)};
    };
    const POINT tri[3] = {pointsRight ? at(5, 3) : at(11, 3), pointsRight ? at(12, 8) : at(4, 8),
                          pointsRight ? at(5, 13) : at(11, 13)};
    const HBRUSH brush = CreateSolidBrush(colour);
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    Polygon(dc, tri, 3);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

void EnsureClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc) {
    WNDCLASSEXW existing{};
    existing.cbSize = sizeof existing;
    if (GetClassInfoExW(instance, name, &existing)) return;
    static const bool controls = [] {
        const INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES};
        return InitCommonControlsEx(&icc);
    }();
    (void)controls;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;

}  // namespace

Win32Keypad::Win32Keypad(HINSTANCE instance, HWND owner, Pad pad, KeypadModel& model,
                         const ProgramProfile& profile, KeypadHooks hooks)
    : pad_(pad), model_(model), profile_(profile), hooks_(std::move(hooks)) {
    const wchar_t* className = pad == Pad::Full ? L"TKeyForm" : L"TJKeypad";
    EnsureClass(instance, className, &Win32Keypad::WindowProc);
    const std::wstring caption =
        Wide(pad == Pad::Full ? profile.keypadCaption : profile.jkeypadCaption);
    CreateWindowExW(kExStyle, className, caption.c_str(), kStyle, 0, 0, 0, 0, owner, nullptr,
                    instance, this);
    if (!hwnd_) return;
    CreateControls();
    ApplyDpi(GetDpiForWindow(hwnd_), nullptr);
    drawnLampBits_ = model_.LampBits();
    Redraw();
}

Win32Keypad::~Win32Keypad() {
    if (hwnd_) DestroyWindow(hwnd_);
    for (HFONT font : {buttonFont_, lampFont_})
        if (font) DeleteObject(font);
}

void Win32Keypad::CreateControls() {
    const auto instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE));
    tooltip_ =
        CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr,
                        WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX, CW_USEDEFAULT, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, hwnd_, nullptr, instance, nullptr);
    for (const ButtonPlace& place : ButtonsOf(pad_)) {
        const int i = static_cast<int>(place.key);
        // The window text is what a screen reader says; the caption is drawn.
        const std::wstring name = Wide(SpokenName(place.key));
        buttons_[i] = CreateWindowExW(
            0, L"BUTTON", name.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_OWNERDRAW, 0, 0,
            0, 0, hwnd_, reinterpret_cast<HMENU>(INT_PTR(ButtonId(place.key))), instance, nullptr);
        SetWindowSubclass(buttons_[i], &Win32Keypad::ButtonProc, 1,
                          reinterpret_cast<DWORD_PTR>(this));
        drawnEnabled_[i] = true;
        AddTip(buttons_[i], ButtonTip(pad_, place.key));
    }
    for (int lamp = 0; lamp < LampCount(); ++lamp) {
        const char* caption =
            pad_ == Pad::Full ? kFullLamps[lamp].caption : BasicBarPlace(lamp, profile_).caption;
        // SS_NOTIFY: a lamp takes the pointer's movement, so crossing it keeps the wheel's pair.
        lamps_[lamp] = CreateWindowExW(
            0, L"STATIC", Wide(caption).c_str(), WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY,
            0, 0, 0, 0, hwnd_, reinterpret_cast<HMENU>(INT_PTR(LampId(lamp))), instance, nullptr);
        AddTip(lamps_[lamp], pad_ == Pad::Full ? LampTip(Pad::Full, static_cast<FullLamp>(lamp))
                                               : BarTip(static_cast<BasicBar>(lamp)));
    }
}

void Win32Keypad::AddTip(HWND control, const std::string& text) {
    if (!tooltip_) return;
    std::wstring lines = CrLfLines(text);
    TTTOOLINFOW tool{};
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.lpszText = lines.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    // A disabled button gets no mouse messages, its window does: there a
    // tool over the button's place tells the same (offline, when the keys
    // are off, is when the tips are read most). PlaceTips sets the place.
    if (!KeyOfButton(GetDlgCtrlID(control))) return;
    tool.uFlags = TTF_SUBCLASS;
    tool.uId = UINT_PTR(GetDlgCtrlID(control));
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32Keypad::PlaceTips() {
    if (!tooltip_) return;
    // A width makes the tips break at their line ends (and at this width).
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(600, int(dpi_), 96));
    for (const ButtonPlace& place : ButtonsOf(pad_)) {
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = hwnd_;
        tool.uId = UINT_PTR(ButtonId(place.key));
        GetWindowRect(buttons_[static_cast<int>(place.key)], &tool.rect);
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&tool.rect), 2);
        SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

int Win32Keypad::LampCount() const {
    return pad_ == Pad::Full ? kFullLampCount : kBasicBarCount;
}

void Win32Keypad::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi ? dpi : 96;
    const double scale = dpi_ / 96.0;
    for (HFONT font : {buttonFont_, lampFont_})
        if (font) DeleteObject(font);
    buttonFont_ = MakeFont(L"Arial", 8, dpi_);
    lampFont_ = MakeFont(L"MS Sans Serif", 8, dpi_);
    glyph_ = int(std::lround(16 * scale));

    // How much wider and taller the whole layout must be for its texts.
    const HDC dc = GetDC(hwnd_);
    double wider = 1.0, taller = 1.0;
    auto need = [&](double needed, int designed, double& factor) {
        factor = std::max(factor, needed / (designed * scale));
    };
    for (const ButtonPlace& place : ButtonsOf(pad_)) {
        const SIZE text = TextSize(dc, buttonFont_, Wide(TextOf(place.key).caption), 0);
        const int arrow =
            ArrowOf(place.key) ? glyph_ + int(std::lround(ArrowSpacing(place.key) * scale)) : 0;
        need(text.cx + arrow + 2 * kButtonPadX * scale, place.box.width, wider);
        need(std::max<double>(text.cy, arrow ? glyph_ : 0) + 2 * kButtonPadY * scale,
             place.box.height, taller);
    }
    if (pad_ == Pad::Full) {
        for (const LampPlace& lamp : kFullLamps) {
            const SIZE text = TextSize(dc, lampFont_, Wide(lamp.caption), DT_NOPREFIX);
            need(text.cx + 2 * kLampPad * scale, lamp.box.width, wider);
            need(text.cy + 2.0, lamp.box.height, taller);
        }
    }
    // The title, in the small caption font, beside the close box.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    int titleNeed = 0;
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
        const HFONT titleFont = CreateFontIndirectW(&metrics.lfSmCaptionFont);
        wchar_t title[256] = {};
        GetWindowTextW(hwnd_, title, 256);
        titleNeed = TextSize(dc, titleFont, title, DT_NOPREFIX).cx +
                    2 * GetSystemMetricsForDpi(SM_CXSMSIZE, dpi_) + int(std::lround(8 * scale));
        DeleteObject(titleFont);
    }
    ReleaseDC(hwnd_, dc);

    const double sx = scale * wider, sy = scale * taller;
    const SIZE designed = pad_ == Pad::Full ? kFullClient : kBasicClient;
    int clientWidth = int(std::lround(designed.cx * sx));
    const int clientHeight = int(std::lround(designed.cy * sy));
    int shift = 0;  // centres the contents in a window widened for its title
    if (titleNeed > clientWidth) {
        shift = (titleNeed - clientWidth) / 2;
        clientWidth = titleNeed;
    }
    // Edges are scaled, not sizes: buttons that touch keep touching.
    auto place = [&](const Box& b) {
        const int left = shift + int(std::lround(b.left * sx));
        const int top = int(std::lround(b.top * sy));
        return RECT{left, top, shift + int(std::lround((b.left + b.width) * sx)),
                    int(std::lround((b.top + b.height) * sy))};
    };
    auto move = [&](HWND control, const Box& b, HFONT font) {
        const RECT r = place(b);
        MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    panelCount_ = 0;
    if (pad_ == Pad::Full) {
        for (const Box& b : kFullPanels) panels_[panelCount_++] = place(b);
    } else {
        for (const Box& b : kBasicPanels) panels_[panelCount_++] = place(b);
    }
    for (const ButtonPlace& b : ButtonsOf(pad_))
        move(buttons_[static_cast<int>(b.key)], b.box, buttonFont_);
    for (int lamp = 0; lamp < LampCount(); ++lamp)
        move(lamps_[lamp],
             pad_ == Pad::Full ? kFullLamps[lamp].box : BasicBarPlace(lamp, profile_).box,
             lampFont_);

    RECT frame{0, 0, clientWidth, clientHeight};
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi_);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    if (suggested)
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(hwnd_, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceTips();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Keypad::Show(bool shown) {
    if (hwnd_) ShowWindow(hwnd_, shown ? SW_SHOWNA : SW_HIDE);
}

bool Win32Keypad::Shown() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}

RECT Win32Keypad::Place() const {
    RECT r{};
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r;
}

void Win32Keypad::MoveTo(int left, int top) {
    if (hwnd_)
        SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool Win32Keypad::Enabled(FrontKey key) const {
    return !hooks_.enabled || hooks_.enabled(key);
}

void Win32Keypad::Execute(FrontKey key) const {
    if (Enabled(key) && hooks_.execute) hooks_.execute(key);
}

void Win32Keypad::Redraw() {
    if (!hwnd_) return;
    for (const ButtonPlace& place : ButtonsOf(pad_)) {
        const int i = static_cast<int>(place.key);
        const bool enabled = Enabled(place.key);
        if (enabled != drawnEnabled_[i]) {
            drawnEnabled_[i] = enabled;
            EnableWindow(buttons_[i], enabled);  // repaints it
        }
        const bool down = model_.Down(pad_, place.key);
        if (down != drawnDown_[i]) {
            drawnDown_[i] = down;
            InvalidateRect(buttons_[i], nullptr, FALSE);
        }
    }
    if (model_.LampBits() != drawnLampBits_) {
        drawnLampBits_ = model_.LampBits();
        for (int lamp = 0; lamp < LampCount(); ++lamp) InvalidateRect(lamps_[lamp], nullptr, FALSE);
    }
}

LampLook Win32Keypad::LampShown(int lamp) const {
    if (pad_ == Pad::Full) return FullKeypadLamps(model_.LampBits())[lamp];
    return BasicKeypadBars(model_.LampBits())[lamp];
}

bool Win32Keypad::HandleKey(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const int key = VirtualKeyOf(wParam);
            // The copy's shortcut, here only when no accelerator took it: still no C-.
            if (IsCopyTextChord(key, ctrl, GetKeyState(VK_SHIFT) < 0)) return true;
            const bool repeat = (lParam & (LPARAM(1) << 30)) != 0;
            // Windows repeats key-downs only: the key-up comes once, when the key is let go.
            hooks_.keys->Pressed(KeyWindowOf(pad_), {key, ctrl, 0, repeat});
            return !system;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // A key-down a shortcut took never came here: alone its key-up is no key.
            hooks_.keys->Released(KeyWindowOf(pad_), {VirtualKeyOf(wParam), ctrl, 0, false});
            return !system;
        case WM_CHAR:
        case WM_SYSCHAR: {
            // The buttons' accelerators answer to the letter with or without Alt;
            // a Ctrl letter types a control character and is none.
            wchar_t c = wchar_t(wParam);
            if (c >= L'a' && c <= L'z') c = wchar_t(c - L'a' + L'A');
            const auto key = c >= 0x20 ? AcceleratorKey(pad_, c) : std::nullopt;
            if (!key) return !system;
            Execute(*key);
            return true;
        }
        default:
            return false;
    }
}

LRESULT CALLBACK Win32Keypad::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<Win32Keypad*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Keypad*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        self->hwnd_ = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    return self->Message(message, wParam, lParam);
}

LRESULT Win32Keypad::Message(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DRAWITEM: {
            const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (const auto key = KeyOfButton(int(item.CtlID)))
                DrawButton(item, *key);
            else if (int lamp = int(item.CtlID) - LampId(0); lamp >= 0 && lamp < LampCount())
                DrawLamp(item, lamp);
            return TRUE;
        }
        case WM_COMMAND:
            if (HIWORD(wParam) == BN_CLICKED)
                if (const auto key = KeyOfButton(LOWORD(wParam))) Execute(*key);
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_MOUSEMOVE:
            // The window's and the panels' free area: no pair under the pointer.
            if (pad_ == Pad::Full) model_.PointerOver(std::nullopt);
            return 0;
        case WM_MOUSEWHEEL:
            if (pad_ != Pad::Full) break;
            for (FrontKey key : model_.Wheel(GET_WHEEL_DELTA_WPARAM(wParam))) Execute(key);
            return 0;
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            if (HandleKey(message, wParam, lParam)) return 0;
            break;
        case WM_ACTIVATE:
            // The keys held now are let go elsewhere.
            if (LOWORD(wParam) == WA_INACTIVE) hooks_.keys->Lost(KeyWindowOf(pad_));
            break;
        case WM_CLOSE:
            ShowWindow(hwnd_, SW_HIDE);
            if (hooks_.closedByUser) hooks_.closedByUser();
            return 0;
        case WM_DPICHANGED:
            ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Keypad::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR self) {
    const auto key = KeyOfButton(GetDlgCtrlID(hwnd));
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &Win32Keypad::ButtonProc, 1);
    if (!key || message == WM_NCDESTROY) return DefSubclassProc(hwnd, message, wParam, lParam);
    return reinterpret_cast<Win32Keypad*>(self)->ButtonMessage(hwnd, *key, message, wParam, lParam);
}

LRESULT Win32Keypad::ButtonMessage(HWND button, FrontKey key, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
    switch (message) {
        case WM_SETCURSOR:
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            return TRUE;
        case WM_MOUSEMOVE:
            // Only the pair buttons change the pair; moving onto another keeps it.
            if (pad_ == Pad::Full) model_.PointerOver(key);
            break;
        case WM_RBUTTONDOWN:
            // Taken, so that the release comes back here.
            if (!model_.LatchesByMouse(pad_, key)) break;
            SetCapture(button);
            return 0;
        case WM_RBUTTONUP:
            if (GetCapture() == button) ReleaseCapture();
            if (model_.MouseUp(pad_, key, true)) return 0;
            break;
        case WM_LBUTTONUP: {
            // The latch goes first, so the click that follows sends the plain key.
            model_.MouseUp(pad_, key, false);
            const LRESULT result = DefSubclassProc(button, message, wParam, lParam);
            // Speed buttons take no focus: the keys stay the keypad's.
            if (GetFocus() == button) SetFocus(hwnd_);
            return result;
        }
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CHAR:
        case WM_SYSKEYDOWN:
        case WM_SYSKEYUP:
        case WM_SYSCHAR:
            return SendMessageW(hwnd_, message, wParam, lParam);
        case WM_GETDLGCODE:
            return DLGC_WANTALLKEYS;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

void Win32Keypad::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    for (int i = 0; i < panelCount_; ++i) DrawEdge(dc, &panels_[i], BDR_RAISEDINNER, BF_RECT);
    EndPaint(hwnd_, &ps);
}

void Win32Keypad::DrawButton(const DRAWITEMSTRUCT& item, FrontKey key) const {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    // A press shown from the keyboard or a latch, or the mouse holding it.
    const bool down = model_.Down(pad_, key) || (item.itemState & ODS_SELECTED);
    const bool disabled = item.itemState & ODS_DISABLED;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    const std::wstring caption = Wide(TextOf(key).caption);
    const SIZE text = TextSize(dc, buttonFont_, caption, 0);
    const int arrow = ArrowOf(key);
    const int spacing = MulDiv(ArrowSpacing(key), int(dpi_), 96);
    const int content = text.cx + (arrow ? glyph_ + spacing : 0);
    const int push = down ? 1 : 0;
    int x = r.left + (r.right - r.left - content) / 2 + push;
    const int glyphTop = r.top + (r.bottom - r.top - glyph_) / 2 + push;
    COLORREF colour = 0;
    if (key == FrontKey::On) colour = lampcolour::Green;
    if (key == FrontKey::Off) colour = lampcolour::Red;

    const HGDIOBJ oldFont = SelectObject(dc, buttonFont_);
    SetBkMode(dc, TRANSPARENT);
    // Disabled: greyed and embossed, glyph and caption alike.
    auto draw = [&](int dx, COLORREF c) {
        int left = x + dx;
        if (arrow < 0) {
            DrawArrow(dc, left, glyphTop + dx, glyph_, false, c);
            left += glyph_ + spacing;
        }
        RECT t{left, r.top + push + dx, left + text.cx, r.bottom + push + dx};
        SetTextColor(dc, c);
        DrawTextW(dc, caption.c_str(), int(caption.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP);
        if (arrow > 0) DrawArrow(dc, left + text.cx + spacing, glyphTop + dx, glyph_, true, c);
    };
    if (disabled) {
        draw(1, GetSysColor(COLOR_3DHILIGHT));
        draw(0, GetSysColor(COLOR_GRAYTEXT));
    } else {
        draw(0, colour);
    }
    SelectObject(dc, oldFont);
}

void Win32Keypad::DrawLamp(const DRAWITEMSTRUCT& item, int lamp) const {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    const LampLook look = LampShown(lamp);
    const HBRUSH back = CreateSolidBrush(look.background);
    FillRect(dc, &r, back);
    DeleteObject(back);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (pad_ != Pad::Full) return;  // the bars have no caption
    const std::wstring caption = Wide(kFullLamps[lamp].caption);
    const HGDIOBJ oldFont = SelectObject(dc, lampFont_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.text);
    DrawTextW(dc, caption.c_str(), int(caption.size()), &r,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

}  // namespace linamp::win32
