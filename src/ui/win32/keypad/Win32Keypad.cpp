/*
 * Builds a keypad window of owner-drawn buttons and lamps, sizes it to its texts and the DPI, and
 * turns mouse, wheel and keyboard input into front keys. Input goes to the KeypadModel or the key
 * hook, and the resulting front keys leave through Execute, which asks the enabled hook first.
 * Redraw goes the other way: it compares the model with what was last drawn, repaints the
 * differences and tells screen readers. The window procedure sets and clears hwnd_, so it is null
 * whenever no window exists. Controls are made without a size; ApplyDpi places them.
 */
#include "ui/win32/keypad/Win32Keypad.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeyTables.h"
#include "keypad/KeypadLayout.h"
#include "keypad/KeypadTips.h"
#include "keypad/LampRules.h"
#include "platform/WholeFile.h"

namespace linamp::win32 {

namespace {

using K = FrontKey;

std::wstring Wide(const char* utf8) {
    return WidePath(utf8);
}
std::wstring Wide(std::string_view utf8) {
    return WidePath(std::string(utf8));
}

}  // namespace

// High contrast counts as off when the system call fails, since the flags would then mean nothing.
SystemLook DesktopLook() {
    SystemLook look{{GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT),
                     GetSysColor(COLOR_GRAYTEXT), GetSysColor(COLOR_3DHILIGHT),
                     GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_HIGHLIGHTTEXT)},
                    false};
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    look.highContrast = SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
                        (contrast.dwFlags & HCF_HIGHCONTRASTON);
    return look;
}

// "a\nb" becomes "a\r\nb". The text should come with bare line feeds, as a carriage return is put
// before each one without looking at what precedes it.
std::wstring CrLfLines(const std::string& text) {
    std::wstring lines;
    for (wchar_t c : Wide(text)) {
        if (c == L'\n') lines += L'\r';
        lines += c;
    }
    return lines;
}

namespace {

// Room inside a button's edges, each side, at 96 DPI: the edge's two pixels and air.
constexpr int kButtonPadX = 4, kButtonPadY = 3, kLampPad = 2;

// Turns a control id back into its key by the distance from the first button's id. This holds only
// while the button ids follow the order of FrontKey with Input at 0; ids outside that range, such
// as a lamp's, give nothing.
std::optional<K> KeyOfButton(int id) {
    const int k = id - Win32Keypad::ButtonId(K::Input);
    if (k < 0 || k >= kFrontKeyCount) return std::nullopt;
    return static_cast<K>(k);
}

MouseButton MouseButtonOf(UINT message) {
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
            return MouseButton::Left;
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
            return MouseButton::Right;
        default:
            return MouseButton::Other;
    }
}

// Windows' virtual keys are the model's: letters, and the plus and minus keys
// of both the main keyboard and the numeric pad.
int VirtualKeyOf(WPARAM key) {
    // Letters have the same codes in both sets. Keys outside this table become vk::None and are
    // still reported to the key hook as such.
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

// A size in points is scaled by 72 and one in pixels by 96: 9 points at 96 DPI give 12 pixels, 12
// pixels at 144 DPI give 18. The height is passed negative, which asks for the height of the
// characters without the internal leading.
HFONT MakeFont(const FontSpec& spec, UINT dpi) {
    const int height = spec.unit == FontSpec::Unit::Points ? MulDiv(spec.size, int(dpi), 72)
                                                           : MulDiv(spec.size, int(dpi), 96);
    return CreateFontW(-height, 0, 0, 0, spec.weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, Wide(spec.family).c_str());
}

// The prefix flag must match the later drawing. With 0 a single '&' is taken as an underline mark
// and adds no width; with DT_NOPREFIX it is measured as a character. Nothing is drawn, DT_CALCRECT
// only fills the rectangle.
SIZE TextSize(HDC dc, HFONT font, const std::wstring& text, UINT prefix) {
    const HGDIOBJ old = SelectObject(dc, font);
    RECT r{};
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DT_CALCRECT | DT_SINGLELINE | prefix);
    SelectObject(dc, old);
    return {r.right - r.left, r.bottom - r.top};
}

// A filled triangle in a square of `size` at (left, top), pointing left or right.
void DrawArrow(HDC dc, int left, int top, int size, bool pointsRight, COLORREF colour) {
    // The corners lie on a grid of kArrowGlyphSize and are scaled to the wanted size.
    POINT tri[3];
    const auto corners = ArrowTriangle(pointsRight);
    for (int i = 0; i < 3; ++i)
        tri[i] = POINT{left + MulDiv(corners[i].x, size, kArrowGlyphSize),
                       top + MulDiv(corners[i].y, size, kArrowGlyphSize)};
    const HBRUSH brush = CreateSolidBrush(colour);
    const HPEN pen = CreatePen(PS_SOLID, 1, colour);
    const HGDIOBJ oldBrush = SelectObject(dc, brush);
    const HGDIOBJ oldPen = SelectObject(dc, pen);
    Polygon(dc, tri, 3);
    // The old objects go back first: a brush or pen must not be deleted while it is selected into
    // a device context.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
}

// Registers the window class at the first keypad of its kind; a later one finds it and returns
// early. The common controls are initialised once per process, before the first tooltip is made.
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
    // A system colour given in place of a brush is its index plus one.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;

}  // namespace

// Facts are hooked up before any window exists, as a control may be asked for its object as soon
// as it is there. The window comes next, then its look, its controls and their places, and last a
// Redraw to bring the enabled and pressed states up to date.
Win32Keypad::Win32Keypad(HINSTANCE instance, HWND owner, Pad pad, KeypadModel& model,
                         const ProgramProfile& profile, KeypadHooks hooks)
    : pad_(pad),
      model_(model),
      layout_(LayoutOf(pad, profile.link)),
      hooks_(std::move(hooks)),
      a11y_(std::make_shared<ControlFactsSource>()) {
    a11y_->facts = [this](int id) { return Facts(id); };
    const wchar_t* className = pad == Pad::Full ? L"TKeyForm" : L"TJKeypad";
    EnsureClass(instance, className, &Win32Keypad::WindowProc);
    const std::wstring caption =
        Wide(pad == Pad::Full ? profile.keypadCaption : profile.jkeypadCaption);
    // The returned handle is not needed here: WindowProc stores it in hwnd_ during WM_NCCREATE, so
    // messages sent while the window is being created already find it. If creation fails, hwnd_ is
    // null and the keypad stays without a window.
    CreateWindowExW(kExStyle, className, caption.c_str(), kStyle, 0, 0, 0, 0, owner, nullptr,
                    instance, this);
    if (!hwnd_) return;
    ReadSystemLook();
    CreateControls();
    ApplyDpi(GetDpiForWindow(hwnd_), nullptr);
    // Taken over before the first Redraw, so that it does not announce lamps as changed which
    // merely have their starting state.
    drawnLampBits_ = model_.LampBits();
    for (int lamp = 0; lamp < LampCount(); ++lamp) drawnLit_[lamp] = LampShown(lamp).lit;
    Redraw();
}

Win32Keypad::~Win32Keypad() {
    // A reader may hold a control's object longer: it hears nothing more.
    a11y_->facts = nullptr;
    // Destroying the window also destroys its buttons and lamps, whose procedure still uses this
    // object; the fonts they were given are deleted only after that.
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
    for (const ButtonPlace& place : layout_.buttons) {
        const int i = static_cast<int>(place.key);
        // The window text is what a screen reader says; the caption is drawn.
        const std::wstring name = Wide(SpokenName(place.key));
        buttons_[i] = CreateWindowExW(
            0, L"BUTTON", name.c_str(), WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON | BS_OWNERDRAW, 0, 0,
            0, 0, hwnd_, reinterpret_cast<HMENU>(INT_PTR(ButtonId(place.key))), instance, nullptr);
        // The keypad travels with the subclass as its reference data; ButtonProc gets it back with
        // each message.
        SetWindowSubclass(buttons_[i], &Win32Keypad::ButtonProc, 1,
                          reinterpret_cast<DWORD_PTR>(this));
        // A new window is enabled, so the first Redraw has to touch only the keys that are off.
        drawnEnabled_[i] = true;
        AddTip(buttons_[i], ButtonTip(pad_, place.key));
    }
    for (int lamp = 0; lamp < LampCount(); ++lamp) {
        // The window text names it; only a captioned lamp draws it.
        const LampPlace& place = layout_.lamps[lamp];
        // SS_NOTIFY: a lamp takes the pointer's movement, so crossing it keeps the wheel's pair.
        lamps_[lamp] =
            CreateWindowExW(0, L"STATIC", Wide(LampCaption(place.lamp)).c_str(),
                            WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | SS_NOTIFY, 0, 0, 0, 0, hwnd_,
                            reinterpret_cast<HMENU>(INT_PTR(LampId(lamp))), instance, nullptr);
        // Lamps share the buttons' procedure for the sake of WM_GETOBJECT; for their ids
        // KeyOfButton gives nothing, and other messages go on to the static control.
        SetWindowSubclass(lamps_[lamp], &Win32Keypad::ButtonProc, 1,
                          reinterpret_cast<DWORD_PTR>(this));
        AddTip(lamps_[lamp], LampTip(pad_, place.lamp));
    }
}

void Win32Keypad::AddTip(HWND control, const std::string& text) {
    if (!tooltip_) return;
    std::wstring lines = CrLfLines(text);
    TTTOOLINFOW tool{};
    // The structure's size without its last member, which older common controls accept as well as
    // newer ones.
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
    // Without TTF_IDISHWND the id is a plain number, and the tool covers a rectangle of the keypad
    // window that is still empty here.
    tool.uFlags = TTF_SUBCLASS;
    tool.uId = UINT_PTR(GetDlgCtrlID(control));
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

// Runs after the buttons have been moved, since it copies their places. The window and id must be
// the ones AddTip used for its second tool, or the tooltip doesn't find it.
void Win32Keypad::PlaceTips() {
    if (!tooltip_) return;
    // A width makes the tips break at their line ends (and at this width).
    SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, MulDiv(600, int(dpi_), 96));
    for (const ButtonPlace& place : layout_.buttons) {
        TTTOOLINFOW tool{};
        tool.cbSize = TTTOOLINFOW_V2_SIZE;
        tool.hwnd = hwnd_;
        tool.uId = UINT_PTR(ButtonId(place.key));
        GetWindowRect(buttons_[static_cast<int>(place.key)], &tool.rect);
        // Tool rectangles are in client coordinates, but GetWindowRect answers in screen
        // coordinates.
        MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&tool.rect), 2);
        SendMessageW(tooltip_, TTM_NEWTOOLRECTW, 0, reinterpret_cast<LPARAM>(&tool));
    }
}

int Win32Keypad::LampCount() const {
    return int(layout_.lamps.size());
}

// Lays the whole window out for a DPI: makes the fonts, measures what each text needs with them,
// lets FitKeypad find the places, then moves the controls and sizes the frame. The order matters,
// as each step uses the result of the one before. The constructor calls it without a suggested
// rectangle, WM_DPICHANGED with one. A DPI of 0 is taken as 96.
void Win32Keypad::ApplyDpi(UINT dpi, const RECT* suggested) {
    dpi_ = dpi ? dpi : 96;
    const double scale = dpi_ / 96.0;
    for (HFONT font : {buttonFont_, lampFont_})
        if (font) DeleteObject(font);
    buttonFont_ = MakeFont(layout_.buttonFont, dpi_);
    lampFont_ = MakeFont(layout_.lampFont, dpi_);
    glyph_ = int(std::lround(kArrowGlyphSize * scale));

    // What each text needs, measured in this system's fonts.
    const HDC dc = GetDC(hwnd_);
    std::vector<TextNeed> buttonNeeds, lampNeeds;
    for (const ButtonPlace& place : layout_.buttons) {
        const SIZE text = TextSize(dc, buttonFont_, Wide(TextOf(place.key).caption), 0);
        // The arrow's width includes the gap to the caption; without an arrow both drop out.
        const int arrow = place.arrow != ArrowGlyph::None
                              ? glyph_ + int(std::lround(place.arrowSpacing * scale))
                              : 0;
        // At 144 DPI the scale is 1.5, so the padding adds 2 * 4 * 1.5 = 12 pixels to the width
        // and 2 * 3 * 1.5 = 9 to the height. The taller of caption and arrow sets the rest.
        buttonNeeds.push_back(
            {text.cx + arrow + 2 * kButtonPadX * scale,
             std::max<double>(text.cy, arrow ? glyph_ : 0) + 2 * kButtonPadY * scale});
    }
    for (const LampPlace& lamp : layout_.lamps) {
        if (!lamp.captioned) {
            // An empty need keeps the list in step with layout_.lamps, entry for entry.
            lampNeeds.push_back({});
            continue;
        }
        const SIZE text = TextSize(dc, lampFont_, Wide(LampCaption(lamp.lamp)), DT_NOPREFIX);
        lampNeeds.push_back({text.cx + 2 * kLampPad * scale, text.cy + 2.0});
    }
    // The title, in the small caption font, beside the close box.
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    int titleNeed = 0;
    // If the metrics can't be read, the title asks for no width and the other texts alone decide.
    if (SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi_)) {
        const HFONT titleFont = CreateFontIndirectW(&metrics.lfSmCaptionFont);
        wchar_t title[256] = {};
        GetWindowTextW(hwnd_, title, 256);
        // Beside the title's own width, room for two small caption buttons and 8 pixels at 96 DPI.
        titleNeed = TextSize(dc, titleFont, title, DT_NOPREFIX).cx +
                    2 * GetSystemMetricsForDpi(SM_CXSMSIZE, dpi_) + int(std::lround(8 * scale));
        DeleteObject(titleFont);
    }
    ReleaseDC(hwnd_, dc);

    const KeypadFit fit = FitKeypad(layout_, scale, buttonNeeds, lampNeeds, titleNeed);
    auto place = [&](const Box& b) {
        const Box r = fit.Place(b);
        return RECT{r.left, r.top, r.Right(), r.Bottom()};
    };
    auto move = [&](HWND control, const Box& b, HFONT font) {
        const RECT r = place(b);
        // Moved without repainting; the whole window is invalidated once at the end.
        MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, FALSE);
        SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    };
    // Counted anew, as each DPI change fills the panel list from the start.
    panelCount_ = 0;
    for (const PanelPlace& p : layout_.panels) panels_[panelCount_++] = place(p.box);
    for (const ButtonPlace& b : layout_.buttons)
        move(buttons_[static_cast<int>(b.key)], InClient(layout_, b.panel, b.box), buttonFont_);
    for (int lamp = 0; lamp < LampCount(); ++lamp) {
        const LampPlace& l = layout_.lamps[lamp];
        move(lamps_[lamp], InClient(layout_, l.panel, l.box), lampFont_);
    }

    RECT frame{0, 0, fit.clientWidth, fit.clientHeight};
    // Adds caption and border to the fitted client area. The styles have to be those the window
    // was created with, or the client area comes out in another size.
    AdjustWindowRectExForDpi(&frame, kStyle, FALSE, kExStyle, dpi_);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    // Only the position is taken from the suggestion. Its size is a plain scaling of the old
    // window, while the texts measured above may need another.
    if (suggested)
        SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, width, height,
                     SWP_NOZORDER | SWP_NOACTIVATE);
    else
        SetWindowPos(hwnd_, nullptr, 0, 0, width, height,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    PlaceTips();
    InvalidateRect(hwnd_, nullptr, TRUE);
}

void Win32Keypad::ReadSystemLook() {
    look_ = hooks_.look ? hooks_.look() : DesktopLook();
}

void Win32Keypad::Show(bool shown) {
    // SW_SHOWNA shows the window without activating it, so the keyboard stays where it was.
    if (hwnd_) ShowWindow(hwnd_, shown ? SW_SHOWNA : SW_HIDE);
}

bool Win32Keypad::Shown() const {
    return hwnd_ && IsWindowVisible(hwnd_);
}

// Screen coordinates; all zero when there is no window.
RECT Win32Keypad::Place() const {
    RECT r{};
    if (hwnd_) GetWindowRect(hwnd_, &r);
    return r;
}

void Win32Keypad::MoveTo(int left, int top) {
    if (hwnd_)
        SetWindowPos(hwnd_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Without a hook every key counts as enabled.
bool Win32Keypad::Enabled(FrontKey key) const {
    return !hooks_.enabled || hooks_.enabled(key);
}

// Button clicks, accelerator letters and the wheel all end here, so a key that is off does nothing
// whichever way it was asked for.
void Win32Keypad::Execute(FrontKey key) const {
    if (Enabled(key) && hooks_.execute) hooks_.execute(key);
}

// Meant to be called after any change in the model or the enabled keys. The drawn... members hold
// what the screen shows, so a call without a change repaints nothing and announces nothing.
void Win32Keypad::Redraw() {
    if (!hwnd_) return;
    for (const ButtonPlace& place : layout_.buttons) {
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
            // A latch or a held key: pressed, for a screen reader too.
            NotifyWinEvent(EVENT_OBJECT_STATECHANGE, buttons_[i], OBJID_CLIENT, CHILDID_SELF);
        }
    }
    // A change in any bit repaints all the lamps, but a reader is told only of those that went on
    // or off.
    if (model_.LampBits() != drawnLampBits_) {
        drawnLampBits_ = model_.LampBits();
        for (int lamp = 0; lamp < LampCount(); ++lamp) {
            InvalidateRect(lamps_[lamp], nullptr, FALSE);
            const bool lit = LampShown(lamp).lit;
            if (lit == drawnLit_[lamp]) continue;
            drawnLit_[lamp] = lit;
            // Facts gives a lamp's state as both description and value, so both are announced
            // along with the state.
            for (DWORD event : {EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_DESCRIPTIONCHANGE,
                                EVENT_OBJECT_VALUECHANGE})
                NotifyWinEvent(event, lamps_[lamp], OBJID_CLIENT, CHILDID_SELF);
        }
    }
}

// Answers the accessible objects by control id. A key this pad doesn't have and an id that is no
// lamp give nothing, which leaves the control to Windows' standard object.
std::optional<ControlFacts> Win32Keypad::Facts(int id) const {
    if (const auto key = KeyOfButton(id)) {
        if (!PlaceOf(layout_, *key)) return std::nullopt;
        // The key, "Alt+I": the action's hint, as on Linux.
        return ControlFacts{Wide(SpokenName(*key)), Wide(TextOf(*key).hint), std::nullopt,
                            model_.Down(pad_, *key) ? STATE_SYSTEM_PRESSED : 0};
    }
    const int lamp = id - LampId(0);
    if (lamp < 0 || lamp >= LampCount()) return std::nullopt;
    const std::wstring state = Wide(LampSpokenState(LampShown(lamp).lit));
    // MSAA has no state for lit: the words say it, as on Linux.
    return ControlFacts{Wide(LampSpokenName(layout_.lamps[lamp].lamp)), state, state, 0};
}

// The index is the lamp's place in layout_.lamps, so the list each rule function returns has to be
// in that same order.
LampLook Win32Keypad::LampShown(int lamp) const {
    if (pad_ == Pad::Full) return FullKeypadLamps(model_.LampBits())[lamp];
    return BasicKeypadBars(model_.LampBits())[lamp];
}

// True means the message is used up; false sends it on to DefWindowProcW. Key-downs and key-ups
// with Alt are reported to the hook and still return false, so that system keys such as Alt+F4
// keep working.
bool Win32Keypad::HandleKey(UINT message, WPARAM wParam, LPARAM lParam) {
    const bool ctrl = GetKeyState(VK_CONTROL) < 0;
    const bool system = message == WM_SYSKEYDOWN || message == WM_SYSKEYUP || message == WM_SYSCHAR;
    switch (message) {
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            const int key = VirtualKeyOf(wParam);
            // The copy's shortcut, here only when no accelerator took it: still no C-.
            if (IsCopyTextChord(key, ctrl, GetKeyState(VK_SHIFT) < 0)) return true;
            // Bit 30 says the key was already down before this message, which makes it a repeat.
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
            // An unknown plain letter is swallowed; one with Alt goes on, as it may open the
            // system menu.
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
        // Set before anything else handles a message, as the methods reached from here use hwnd_.
        // Messages that arrive even before WM_NCCREATE find no keypad and get the default
        // handling.
        self->hwnd_ = hwnd;
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Keypad*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcW(hwnd, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        // The last message: the link is cut on both sides. When Windows destroys the keypad
        // together with its owner, the destructor then finds no window and does not destroy it a
        // second time.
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
            // Both kinds of control are owner-drawn and told apart by id alone.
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
            // The basic pad has no wheel pairs and leaves the wheel to the default handling.
            if (pad_ != Pad::Full) break;
            // One wheel message can stand for several keys or for none, depending on what the
            // model returns.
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
            // Hidden, not destroyed, so Show can bring it back. The hook runs afterwards and
            // already finds Shown() false.
            ShowWindow(hwnd_, SW_HIDE);
            if (hooks_.closedByUser) hooks_.closedByUser();
            return 0;
        case WM_DPICHANGED:
            // The high word is the new DPI, and lParam points to the rectangle Windows suggests
            // for it.
            ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
            return 0;
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
        case WM_SETTINGCHANGE:
            // Colours, a high-contrast scheme or a theme chosen: drawn anew in them.
            ReadSystemLook();
            if (tooltip_) SendMessageW(tooltip_, message, wParam, lParam);
            // The children are included because buttons and lamps paint themselves with these
            // colours.
            RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            break;
    }
    return DefWindowProcW(hwnd_, message, wParam, lParam);
}

LRESULT CALLBACK Win32Keypad::ButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                         UINT_PTR, DWORD_PTR self) {
    // Comes before the key test because lamps are asked too. An answer of 0 falls through to the
    // control's own handling.
    if (message == WM_GETOBJECT)
        if (const LRESULT object = AnswerControlObject(hwnd, wParam, lParam,
                                                       reinterpret_cast<Win32Keypad*>(self)->a11y_))
            return object;
    const auto key = KeyOfButton(GetDlgCtrlID(hwnd));
    // A subclass has to be taken off before its window is gone; the message itself still goes down
    // the chain.
    if (message == WM_NCDESTROY) RemoveWindowSubclass(hwnd, &Win32Keypad::ButtonProc, 1);
    if (!key || message == WM_NCDESTROY) return DefSubclassProc(hwnd, message, wParam, lParam);
    return reinterpret_cast<Win32Keypad*>(self)->ButtonMessage(hwnd, *key, message, wParam, lParam);
}

// Handles what a button does differently from a standard one. A case that breaks out still reaches
// the button's own procedure; one that returns keeps the message from it.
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
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN:
            // A press the model does not take goes on to the standard button, whose click comes
            // back as WM_COMMAND. A press it takes never reaches that button and so causes no
            // click.
            if (!model_.Mouse(pad_, key, MouseButtonOf(message), true)) break;
            SetCapture(button);  // taken: its release comes back here
            return 0;
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_XBUTTONUP:
            // Capture is released only if this button holds it, as another window may have taken
            // it meanwhile.
            if (GetCapture() == button) ReleaseCapture();
            if (model_.Mouse(pad_, key, MouseButtonOf(message), false)) return 0;
            break;
        case WM_LBUTTONUP: {
            // The latch goes first, so the click that follows sends the plain key.
            model_.Mouse(pad_, key, MouseButton::Left, false);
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
            // Should a button hold the focus for a moment, its keys still go through HandleKey
            // like those of the window itself.
            return SendMessageW(hwnd_, message, wParam, lParam);
        case WM_GETDLGCODE:
            // Keeps a dialog-style message loop from using Tab, arrows or Enter for itself.
            return DLGC_WANTALLKEYS;
    }
    return DefSubclassProc(button, message, wParam, lParam);
}

// Only the panel edges are drawn here. BeginPaint also marks the area as valid; without it Windows
// would keep sending WM_PAINT.
void Win32Keypad::Paint() {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(hwnd_, &ps);
    for (int i = 0; i < panelCount_; ++i) DrawEdge(dc, &panels_[i], BDR_RAISEDINNER, BF_RECT);
    EndPaint(hwnd_, &ps);
}

// Draws the face and edge first, then arrow and caption as one centred group. It uses the font and
// glyph size ApplyDpi measured with, so the group fits the button.
void Win32Keypad::DrawButton(const DRAWITEMSTRUCT& item, FrontKey key) const {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    // A press shown from the keyboard or a latch, or the mouse holding it.
    const bool down = model_.Down(pad_, key) || (item.itemState & ODS_SELECTED);
    const bool disabled = item.itemState & ODS_DISABLED;
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(dc, &r, down ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);

    const ButtonPlace& place = *PlaceOf(layout_, key);
    const CaptionLook look =
        CaptionColour(place.captionColour, !disabled, look_.colours, look_.highContrast);
    const std::wstring caption = Wide(TextOf(key).caption);
    const SIZE text = TextSize(dc, buttonFont_, caption, 0);
    const int arrow = place.arrow == ArrowGlyph::LeftBefore   ? -1
                      : place.arrow == ArrowGlyph::RightAfter ? 1
                                                              : 0;
    const int spacing = MulDiv(place.arrowSpacing, int(dpi_), 96);
    // With a caption of 30, a glyph of 8 and a gap of 4, the content is 42 wide; in a button of 60
    // it starts at (60 - 42) / 2 = 9, or at 10 when pressed.
    const int content = text.cx + (arrow ? glyph_ + spacing : 0);
    const int push = down ? 1 : 0;
    int x = r.left + (r.right - r.left - content) / 2 + push;
    const int glyphTop = r.top + (r.bottom - r.top - glyph_) / 2 + push;

    const HGDIOBJ oldFont = SelectObject(dc, buttonFont_);
    SetBkMode(dc, TRANSPARENT);
    // Disabled: greyed and embossed, glyph and caption alike.
    auto draw = [&](int dx, COLORREF c) {
        int left = x + dx;
        if (arrow < 0) {
            DrawArrow(dc, left, glyphTop + dx, glyph_, false, c);
            // A leading arrow pushes the caption right by glyph and gap; a trailing one is drawn
            // after the caption's measured width.
            left += glyph_ + spacing;
        }
        RECT t{left, r.top + push + dx, left + text.cx, r.bottom + push + dx};
        SetTextColor(dc, c);
        DrawTextW(dc, caption.c_str(), int(caption.size()), &t,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOCLIP);
        if (arrow > 0) DrawArrow(dc, left + text.cx + spacing, glyphTop + dx, glyph_, true, c);
    };
    // 0x00BBGGRR is a COLORREF.
    if (look.embossed) draw(1, look.light);
    draw(0, look.colour);
    SelectObject(dc, oldFont);
}

void Win32Keypad::DrawLamp(const DRAWITEMSTRUCT& item, int lamp) const {
    const HDC dc = item.hDC;
    RECT r = item.rcItem;
    const LampDrawn look = DrawnLamp(LampShown(lamp), look_.colours, look_.highContrast);
    const HBRUSH back = CreateSolidBrush(look.background);
    FillRect(dc, &r, back);
    DeleteObject(back);
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    if (look.marked) {
        RECT bar = r;
        // The mark leaves a quarter of the lamp's height free on each side, but at least 2 pixels:
        // 4 at a height of 16, 2 at a height of 6.
        const int inset = std::max(2, int(r.bottom - r.top) / 4);
        InflateRect(&bar, -inset, -inset);
        const HBRUSH mark = CreateSolidBrush(look.text);
        FillRect(dc, &bar, mark);
        DeleteObject(mark);
    }
    // A lamp without a caption is finished; its name exists only as window text and in Facts.
    if (!layout_.lamps[lamp].captioned) return;
    const std::wstring caption = Wide(LampCaption(layout_.lamps[lamp].lamp));
    const HGDIOBJ oldFont = SelectObject(dc, lampFont_);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, look.text);
    DrawTextW(dc, caption.c_str(), int(caption.size()), &r,
              DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

}  // namespace linamp::win32
