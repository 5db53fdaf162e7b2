// Both keypad windows of the Win32 front end, driven by the messages Windows
// sends them: what reaches the key actions, the model's latches and pair,
// and what is drawn.
#include <gtest/gtest.h>
#include <windows.h>
// Needs windows.h first.
#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "keypad/KeyActionTexts.h"
#include "keypad/KeypadTips.h"
#include "keypad/LampRules.h"
#include "platform/WholeFile.h"
#include "ui/win32/keypad/Win32Keypad.h"

namespace linamp::win32 {
namespace {

using K = FrontKey;

// A key action as it ran: the key, and the latch the session would have read.
struct Ran {
    K key;
    // Taken while the action runs, not after the input is over, so a latch cleared just before
    // sending shows here as None.
    ModifierLatch latch;
    bool operator==(const Ran&) const = default;
};

// Sets a modifier in this thread's keyboard state, where the high bit 0x80 means down. Sent
// messages don't change that state, so the tests have to. The general and the left-hand code are
// written together to agree whichever is read, and the other keys keep what GetKeyboardState
// returned.
void Hold(int key, int left, bool held) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[key] = keys[left] = held ? 0x80 : 0;
    SetKeyboardState(keys);
}
void SetCtrl(bool held) {
    Hold(VK_CONTROL, VK_LCONTROL, held);
}
// Rig's destructor releases Ctrl but not Shift, so a test that holds Shift has to let go of it
// itself.
void SetShift(bool held) {
    Hold(VK_SHIFT, VK_LSHIFT, held);
}

// One keypad window with the model behind it and a record of what came out. Input goes in as
// window messages through the helpers below; results are read from ran, closed, the model and the
// painted controls. The hooks capture this, so a rig has to stay where it was built.
class Rig {
public:
    explicit Rig(Pad pad, const ProgramProfile& profile = SerialProfile(),
                 bool highContrast = false)
        : highContrast_(highContrast) {
        // Created without WS_VISIBLE, so it stays hidden; it serves as the window that owns the
        // keypad.
        owner_ = CreateWindowExW(0, L"STATIC", L"owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200,
                                 nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The hooks refer to members declared further down. That works because the members are
        // built before the constructor's body runs.
        KeypadHooks hooks{[this](K k) { return !disabled.count(k); },
                          [this](K k) {
                              // Records without looking at disabled, unlike the action given to
                              // keys below. A click the keypad lets through for a disabled key
                              // therefore shows up in ran and fails the test.
                              ran.push_back({k, model.Latch()});
                          },
                          [this] { ++closed; }, &keys,
                          // Wine keeps no high-contrast switch: the desktop's
                          // colours, with the switch this rig is made with.
                          [this] {
                              SystemLook look = DesktopLook();
                              look.highContrast = highContrast_;
                              return look;
                          }};
        keypad = std::make_unique<Win32Keypad>(GetModuleHandleW(nullptr), owner_, pad, model,
                                               profile, hooks);
        // Set after the keypad exists, since the callback uses it. Model changes such as
        // SetLampBits redraw through this; the disabled set is no part of the model, so a test
        // that changes it calls Redraw itself.
        model.SetOnChange([this] { keypad->Redraw(); });
    }
    ~Rig() {
        // The keypad goes first: destroying an owner also destroys the windows it owns, which
        // would take the keypad's window away while its object still lives.
        keypad.reset();
        DestroyWindow(owner_);
        // The keyboard state belongs to the thread and outlasts the rig, so a Ctrl left down would
        // reach the next one.
        SetCtrl(false);
    }

    HWND Owner() const { return owner_; }
    HWND Window() const { return keypad->Window(); }
    // Null when the pad has no button for the key, as with part of the keys on the basic pad;
    // callers that go through the whole key range have to allow for it.
    HWND Button(K k) const { return GetDlgItem(Window(), Win32Keypad::ButtonId(k)); }
    HWND Lamp(int lamp) const { return GetDlgItem(Window(), Win32Keypad::LampId(lamp)); }

    // SendMessage returns after the window has handled the message, so the effects can be checked
    // straight away. Press and release are at the same point inside the button, which makes them a
    // click.
    void Click(K k) {
        SendMessageW(Button(k), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
        SendMessageW(Button(k), WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    void RightClick(K k) {
        SendMessageW(Button(k), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(4, 4));
        SendMessageW(Button(k), WM_RBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    void MiddleClick(K k) {
        SendMessageW(Button(k), WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(4, 4));
        SendMessageW(Button(k), WM_MBUTTONUP, 0, MAKELPARAM(4, 4));
    }
    // Tells the control that the pointer is over it without moving the real pointer; this is what
    // chooses the pair for the wheel.
    void MoveOver(HWND control) { SendMessageW(control, WM_MOUSEMOVE, 0, MAKELPARAM(2, 2)); }
    // Goes to the INPUT button whatever was pointed at before, so the key that gets stepped has to
    // come from the last MoveOver and not from the window receiving the wheel. The delta travels
    // in the high word and is read back as signed.
    void Wheel(int delta) {
        SendMessageW(Button(K::Input), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
    }
    // repeat: the keyboard's auto-repeat (the key was already down).
    void Key(UINT message, WPARAM key, bool ctrl = false, bool repeat = false) {
        // A key message doesn't say whether Ctrl is down, so the state is set around the send and
        // cleared again for the next message.
        SetCtrl(ctrl);
        // Bit 30 of lParam is the key's previous state: 1 tells an auto-repeat from a first press.
        SendMessageW(Window(), message, key, repeat ? LPARAM(1) << 30 : 0);
        SetCtrl(false);
    }
    // Sends a character message alone, with no key-down before it. The reverse holds for Key: sent
    // messages pass no TranslateMessage, so a key-down brings no character with it.
    void Type(UINT message, wchar_t c) { SendMessageW(Window(), message, c, 0); }

    // Declared before the keypad and the dispatch that use it, so it is destroyed after them.
    KeypadModel model;
    std::unique_ptr<Win32Keypad> keypad;
    std::vector<Ran> ran;
    std::set<K> disabled;
    int closed = 0;
    // The keys' actions as the session runs them: nothing while disabled.
    KeyDispatch keys{model,
                     {[this](K k) {
                          if (!disabled.count(k)) ran.push_back({k, model.Latch()});
                      },
                      [] {}}};

private:
    bool highContrast_;
    HWND owner_ = nullptr;
};

// Returns the keys in the order of their enum values; an expected list with more than one key has
// to follow that order.
std::vector<K> DownKeys(const KeypadModel& model, Pad pad) {
    std::vector<K> down;
    for (int k = 0; k < kFrontKeyCount; ++k)
        if (model.Down(pad, static_cast<K>(k))) down.push_back(static_cast<K>(k));
    return down;
}

constexpr auto None = ModifierLatch::None;

// One input sequence and the state it leaves. act runs on a fresh rig, and ran is compared whole,
// so an extra, missing or reordered action fails the row.
struct Case {
    const char* name;
    Pad pad;
    std::function<void(Rig&)> act;
    std::vector<Ran> ran;
    ModifierLatch latch;
    std::vector<K> down;  // shown down on the pad afterwards
};

TEST(Win32Keypad, MouseKeysAndAcceleratorsReachTheActionsAndTheModel) {
    const Case cases[] = {
        {"left click", Pad::Full, [](Rig& r) { r.Click(K::LPlus); }, {{K::LPlus, None}}, None, {}},
        {"right click latches, sends nothing",
         Pad::Full,
         [](Rig& r) { r.RightClick(K::Power); },
         {},
         ModifierLatch::Power,
         {K::Power}},
        {"a second latch takes over",
         Pad::Full,
         [](Rig& r) {
             // One latch can be up at a time: the second right click leaves CAT alone in the
             // model, with no action sent for either.
             r.RightClick(K::Power);
             r.RightClick(K::Cat);
         },
         {},
         ModifierLatch::Cat,
         {K::Cat}},
        {"right click again clears",
         Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Cat);
             r.RightClick(K::Cat);
         },
         {},
         None,
         {}},
        {"left click on the latch clears it before it sends",
         Pad::Full,
         [](Rig& r) {
             // The action has to see None. If the latch were cleared after sending, the recorded
             // entry would carry ModifierLatch::Power instead.
             r.RightClick(K::Power);
             r.Click(K::Power);
         },
         {{K::Power, None}},
         None,
         {}},
        {"the middle button releases a latch and clicks nothing",
         Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Cat);
             r.MiddleClick(K::Cat);
         },
         {},
         None,
         {}},
        {"the middle button on another key leaves the latch",
         Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Display);
             // Neither click hits the latched key: POWER can latch but isn't latched, and L+
             // doesn't latch. DISPLAY has to survive both.
             r.MiddleClick(K::Power);
             r.MiddleClick(K::LPlus);
         },
         {},
         ModifierLatch::Display,
         {K::Display}},
        {"a latched key changes what a click sends with",
         Pad::Full,
         [](Rig& r) {
             // The latch stays up after the click it modified, so a following click would be sent
             // with it too.
             r.RightClick(K::Power);
             r.Click(K::LPlus);
         },
         {{K::LPlus, ModifierLatch::Power}},
         ModifierLatch::Power,
         {K::Power}},
        {"right click on a key that does not latch",
         Pad::Full,
         [](Rig& r) { r.RightClick(K::Input); },
         {},
         None,
         {}},
        {"wheel steps the pair under the pointer",
         Pad::Full,
         [](Rig& r) {
             r.MoveOver(r.Button(K::LMinus));
             // One notch of -120 gives one L+, and a single message of +240 gives two L-.
             // Direction comes from the sign, not from the button pointed at, which here is L-.
             r.Wheel(-WHEEL_DELTA);
             r.Wheel(2 * WHEEL_DELTA);
         },
         {{K::LPlus, None}, {K::LMinus, None}, {K::LMinus, None}},
         None,
         {}},
        {"wheel before the pointer moved",
         Pad::Full,
         [](Rig& r) { r.Wheel(-WHEEL_DELTA); },
         {},
         None,
         {}},
        {"another button and a lamp keep the pair",
         Pad::Full,
         [](Rig& r) {
             // Three moves: the first chooses the C pair, while ANT and the SET lamp, which belong
             // to no pair, have to leave it chosen.
             r.MoveOver(r.Button(K::CPlus));
             r.MoveOver(r.Button(K::Ant));
             r.MoveOver(r.Lamp(static_cast<int>(FullLamp::Set)));
             r.Wheel(WHEEL_DELTA);
         },
         {{K::CMinus, None}},
         None,
         {}},
        {"the free area clears the pair",
         Pad::Full,
         [](Rig& r) {
             r.MoveOver(r.Button(K::LeftArrow));
             // The keypad window itself gets the move, as it does between the controls, and the
             // wheel then has nothing to step.
             r.MoveOver(r.Window());
             r.Wheel(WHEEL_DELTA);
         },
         {},
         None,
         {}},
        {"Ctrl+L sends L- at every repetition, shown down while held",
         Pad::Full,
         [](Rig& r) {
             // One first press and two auto-repeats, each of which sends, so three actions are
             // expected. No key-up follows, which leaves L- shown down.
             r.Key(WM_KEYDOWN, 'L', true);
             r.Key(WM_KEYDOWN, 'L', true, true);
             r.Key(WM_KEYDOWN, 'L', true, true);
         },
         {{K::LMinus, None}, {K::LMinus, None}, {K::LMinus, None}},
         None,
         {K::LMinus}},
        {"Ctrl let go first still releases L-",
         Pad::Full,
         [](Rig& r) {
             r.Key(WM_KEYDOWN, 'L', true);
             // This key-up arrives with Ctrl already released. A release that looked for Ctrl+L
             // again would leave L- stuck down.
             r.Key(WM_KEYUP, 'L');
         },
         {{K::LMinus, None}},
         None,
         {}},
        {"Ctrl+P held toggles the POWER latch once",
         Pad::Full,
         [](Rig& r) {
             r.Key(WM_KEYDOWN, 'P', true);
             // The repeat has to be ignored here, unlike with Ctrl+L: toggling twice would end
             // with no latch.
             r.Key(WM_KEYDOWN, 'P', true, true);
             r.Key(WM_KEYUP, 'P', true);
         },
         {},
         ModifierLatch::Power,
         {K::Power}},
        {"Ctrl+Shift+C is the copy's, no C-; Ctrl+C alone is",
         Pad::Full,
         [](Rig& r) {
             // Shift stays down across both messages because Key changes Ctrl alone. It is
             // released before the last press, which is the one that sends C-.
             SetShift(true);
             r.Key(WM_KEYDOWN, 'C', true);
             r.Key(WM_KEYUP, 'C', true);
             SetShift(false);
             r.Key(WM_KEYDOWN, 'C', true);
         },
         {{K::CMinus, None}},
         None,
         {K::CMinus}},
        {"P alone releases the latch on key-up",
         Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Power);
             // The latch is released without POWER being sent: a key-down alone shows the press,
             // while sending by letter takes the character message.
             r.Key(WM_KEYDOWN, 'P');
             r.Key(WM_KEYUP, 'P');
         },
         {},
         None,
         {}},
        {"a key-up whose key-down a shortcut took is no key",
         Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Power);
             // Same release as in the row before but without its key-down. The latch stays, so the
             // keypad has to remember which presses it saw.
             r.Key(WM_KEYUP, 'P', true);
         },
         {},
         ModifierLatch::Power,
         {K::Power}},
        {"the plus key's press raises a latch of its panel",
         Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Power);
             // The plus key shows as the right arrow's press and lifts the POWER latch. Nothing is
             // sent, since no character message follows.
             r.Key(WM_KEYDOWN, VK_ADD);
         },
         {},
         None,
         {K::RightArrow}},
        {"Alt+letter and plain letters click their buttons",
         Pad::Full,
         [](Rig& r) {
             // Covers both message kinds and both letter cases; the plus character clicks the
             // right arrow.
             r.Type(WM_SYSCHAR, L'p');
             r.Type(WM_CHAR, L'l');
             r.Type(WM_CHAR, L'+');
             r.Type(WM_SYSCHAR, L'F');
         },
         {{K::Power, None}, {K::LPlus, None}, {K::RightArrow, None}, {K::Off, None}},
         None,
         {}},
        {"K, other letters and Ctrl characters click nothing",
         Pad::Full,
         [](Rig& r) {
             r.Type(WM_CHAR, L'k');
             r.Type(WM_SYSCHAR, L'x');
             // 0x0C is the character Windows makes of Ctrl+L. Taking it for a letter would send
             // something on top of what the key-down already sent.
             r.Type(WM_CHAR, L'\x0c');
         },
         {},
         None,
         {}},
        {"basic: a click",
         Pad::Basic,
         [](Rig& r) { r.Click(K::Input); },
         {{K::Input, None}},
         None,
         {}},
        {"basic: no latches by mouse or Ctrl",
         Pad::Basic,
         [](Rig& r) {
             r.RightClick(K::Power);
             // O with Ctrl is tried beside the right click, since a latch could come in by either
             // way.
             r.Key(WM_KEYDOWN, 'O', true);
             r.Key(WM_KEYUP, 'O', true);
         },
         {},
         None,
         {}},
        {"basic: only its own accelerators",
         Pad::Basic,
         [](Rig& r) {
             r.Type(WM_CHAR, L'f');
             // L has no button on this pad, so it has to be ignored between two letters that do
             // click.
             r.Type(WM_CHAR, L'l');
             r.Type(WM_SYSCHAR, L'i');
         },
         {{K::Off, None}, {K::Input, None}},
         None,
         {}},
        {"basic: no wheel",
         Pad::Basic,
         [](Rig& r) {
             r.MoveOver(r.Button(K::Power));
             // The pointer is over a button when the wheel turns, so the missing action comes from
             // the pad and not from a missing move.
             r.Wheel(WHEEL_DELTA);
         },
         {},
         None,
         {}},
        {"basic: a letter shows its press",
         Pad::Basic,
         [](Rig& r) { r.Key(WM_KEYDOWN, 'P'); },
         {},
         None,
         {K::Power}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig for each row, so that no latch, chosen pair or held key carries over from the
        // row before.
        Rig rig(c.pad);
        // The helpers send to this window and its children; without it the rest of the row would
        // test nothing.
        ASSERT_TRUE(rig.Window());
        c.act(rig);
        EXPECT_EQ(rig.ran, c.ran);
        EXPECT_EQ(rig.model.Latch(), c.latch);
        EXPECT_EQ(DownKeys(rig.model, c.pad), c.down);
        // The other keypad shows nothing of it.
        EXPECT_TRUE(DownKeys(rig.model, c.pad == Pad::Full ? Pad::Basic : Pad::Full).empty());
    }
}

TEST(Win32Keypad, DisabledKeysSendNothingYetShowTheirPress) {
    Rig rig(Pad::Full);
    for (int k = 0; k < kFrontKeyCount; ++k) rig.disabled.insert(static_cast<K>(k));
    // Enabling and disabling the button windows happens in Redraw, which asks the hook about each
    // key; filling the set alone changes no window.
    rig.keypad->Redraw();
    for (int k = 0; k < kFrontKeyCount; ++k)
        EXPECT_FALSE(IsWindowEnabled(rig.Button(static_cast<K>(k)))) << k;

    // SendMessage reaches a disabled window as well, which real mouse input does not. The inputs
    // below cover click, letter, Alt+letter, Ctrl key and wheel.
    rig.Click(K::LPlus);
    rig.Type(WM_CHAR, L'l');
    rig.Type(WM_SYSCHAR, L'p');
    rig.Key(WM_KEYDOWN, 'L', true);
    rig.MoveOver(rig.Button(K::LMinus));
    rig.Wheel(-WHEEL_DELTA);
    EXPECT_TRUE(rig.ran.empty());
    // From the Ctrl+L above: the press is shown although its action was held back.
    EXPECT_TRUE(rig.model.Down(Pad::Full, K::LMinus));

    rig.disabled.erase(K::On);
    rig.keypad->Redraw();
    EXPECT_TRUE(IsWindowEnabled(rig.Button(K::On)));
    // N clicks ON. Comparing the whole list also confirms that none of the earlier inputs was kept
    // and sent late.
    rig.Type(WM_CHAR, L'n');
    EXPECT_EQ(rig.ran, (std::vector<Ran>{{K::On, None}}));
}

TEST(Win32Keypad, ClosingHidesItAndTellsTheMainWindow) {
    for (Pad pad : {Pad::Full, Pad::Basic}) {
        Rig rig(pad);
        EXPECT_FALSE(rig.keypad->Shown());
        rig.keypad->Show(true);
        EXPECT_TRUE(rig.keypad->Shown());
        SendMessageW(rig.Window(), WM_CLOSE, 0, 0);
        EXPECT_FALSE(rig.keypad->Shown());
        // Hidden but not destroyed, so the same window can be shown again.
        EXPECT_TRUE(IsWindow(rig.Window()));
        EXPECT_EQ(rig.closed, 1);

        // Being owned keeps the keypad above its main window, and the tool window style keeps it
        // off the taskbar.
        EXPECT_EQ(GetWindow(rig.Window(), GW_OWNER), rig.Owner());
        EXPECT_TRUE(GetWindowLongPtrW(rig.Window(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
        // The keypad is hidden at this point, so its place has to be kept without its being on
        // screen.
        rig.keypad->MoveTo(123, 456);
        EXPECT_EQ(rig.keypad->Place().left, 123);
        EXPECT_EQ(rig.keypad->Place().top, 456);
    }
}

// What a control paints, drawn into a bitmap of its own.
struct Painting {
    int width = 0, height = 0;
    std::vector<COLORREF> pixels;  // rows top first
    // A negative coordinate stands for the middle of that axis. With width 10 and height 4, At(2,
    // -1) reads row 2, so index 2 * 10 + 2 = 22.
    COLORREF At(int x, int y) const {
        return pixels[std::size_t((y < 0 ? height / 2 : y) * width + (x < 0 ? width / 2 : x))];
    }
    // The colours inside `inset` pixels of the edges.
    std::set<COLORREF> Inside(int inset) const {
        // Tells which colours occur, not where or how often. An inset that covers the whole
        // control gives an empty set.
        std::set<COLORREF> colours;
        for (int y = inset; y < height - inset; ++y)
            for (int x = inset; x < width - inset; ++x) colours.insert(At(x, y));
        return colours;
    }
};

// Has the control draw itself into memory through WM_PRINTCLIENT, so it needn't be visible or
// uncovered on the screen.
Painting Painted(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    const HDC screen = GetDC(nullptr);
    const HDC dc = CreateCompatibleDC(screen);
    // Made to match the screen and not the memory DC, which starts out with a one-pixel monochrome
    // bitmap and would give a bitmap without colours.
    const HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageW(control, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    Painting painting{r.right, r.bottom, {}};
    // Row by row from the top, the layout that At computes its index for.
    for (int y = 0; y < r.bottom; ++y)
        for (int x = 0; x < r.right; ++x) painting.pixels.push_back(GetPixel(dc, x, y));
    // A bitmap can't be deleted while a DC has it selected, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return painting;
}

// The colour a control paints at (x, y); -1 is the middle.
COLORREF PaintedAt(HWND control, int x, int y) {
    // Paints the whole control for one pixel; take a Painting instead when several are needed.
    return Painted(control).At(x, y);
}

TEST(Win32Keypad, LampsFollowTheLampBits) {
    for (std::uint8_t bits : {0x00, 0xFF, 0x10, 0x18, 0x08, 0x20, 0x81, 0x40}) {
        SCOPED_TRACE(int(bits));
        Rig full(Pad::Full);
        Rig basic(Pad::Basic, UsbProfile());
        // No Redraw follows: the model's change callback does it, so this also checks that new
        // bits reach the lamps by themselves.
        full.model.SetLampBits(bits);
        basic.model.SetLampBits(bits);
        const auto lamps = FullKeypadLamps(bits);
        // Read two pixels in from the left at middle height, beside the caption and not on it.
        for (int i = 0; i < kFullLampCount; ++i)
            EXPECT_EQ(PaintedAt(full.Lamp(i), 2, -1), lamps[i].background) << "lamp " << i;
        const auto bars = BasicKeypadBars(bits);
        for (int i = 0; i < kBasicBarCount; ++i)
            EXPECT_EQ(PaintedAt(basic.Lamp(i), -1, -1), bars[i].background) << "bar " << i;
    }
}

TEST(Win32Keypad, ALatchedButtonIsDrawnDown) {
    Rig rig(Pad::Full);
    const COLORREF up = GetSysColor(COLOR_3DLIGHT), down = GetSysColor(COLOR_3DSHADOW);
    // The pixel at (0, 0) tells up from down by these two colours; if the desktop had them equal,
    // the checks below would prove nothing.
    ASSERT_NE(up, down);
    EXPECT_EQ(PaintedAt(rig.Button(K::Cat), 0, 0), up);
    rig.RightClick(K::Cat);
    EXPECT_EQ(PaintedAt(rig.Button(K::Cat), 0, 0), down);
    rig.Key(WM_KEYDOWN, 'T', true);  // a press shown from the keyboard
    rig.Key(WM_KEYDOWN, 'S');
    EXPECT_EQ(PaintedAt(rig.Button(K::Set), 0, 0), down);
    EXPECT_EQ(PaintedAt(rig.Button(K::Cat), 0, 0), up);  // the press raised the latch
}

// A dark scheme of the desktop's colours for one test; the colours it had
// come back afterwards (the prefix's wineserver outlives the test).
class DarkScheme {
public:
    // HighlightText is one step off pure black, so pixels drawn in it can be told from plain black
    // ones.
    static constexpr COLORREF Face = 0x101010, Text = 0xFFFFFF, Gray = 0x3FF23F, Light = 0x7F7F7F,
                              Highlight = 0xFFEB1A, HighlightText = 0x000001;
    DarkScheme() {
        // The old colours have to be saved before SetSysColors below replaces them for the whole
        // desktop, not just for this process.
        for (int i = 0; i < kCount; ++i) saved_[i] = GetSysColor(kElements[i]);
        // Matched by position with kElements; a change of order in one needs the same change in
        // the other.
        const COLORREF dark[kCount] = {Face, Text, Gray, Light, Highlight, HighlightText};
        SetSysColors(kCount, kElements, dark);
    }
    ~DarkScheme() { SetSysColors(kCount, kElements, saved_); }
    DarkScheme(const DarkScheme&) = delete;
    DarkScheme& operator=(const DarkScheme&) = delete;

private:
    static constexpr int kCount = 6;
    static constexpr INT kElements[kCount] = {COLOR_BTNFACE,   COLOR_BTNTEXT,
                                              COLOR_GRAYTEXT,  COLOR_3DHILIGHT,
                                              COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT};
    COLORREF saved_[kCount];
};

// Captions in a dark scheme: every one readable, ON and OFF in their own
// colours only where those read and no high contrast is on.
TEST(Win32Keypad, CaptionsAreDrawnInTheDesktopsColours) {
    using namespace lampcolour;
    // Both lists are searched in the same picture: each colour in drawn has to occur somewhere,
    // and none of those in notDrawn may.
    const struct {
        const char* name;
        K key;
        bool enabled, highContrast;
        std::vector<COLORREF> drawn, notDrawn;
    } cases[] = {
        {"a plain caption", K::Input, true, false, {DarkScheme::Text}, {Black}},
        {"a plain caption, high contrast", K::Power, true, true, {DarkScheme::Text}, {Black}},
        {"an arrow key's glyph too", K::LMinus, true, false, {DarkScheme::Text}, {Black}},
        {"ON's green reads on the dark face", K::On, true, false, {Green}, {DarkScheme::Text}},
        {"ON in high contrast", K::On, true, true, {DarkScheme::Text}, {Green}},
        {"OFF in high contrast", K::Off, true, true, {DarkScheme::Text}, {Red}},
        {"disabled: gray, embossed",
         K::Set,
         false,
         false,
         {DarkScheme::Gray, DarkScheme::Light},
         {Black, DarkScheme::Text}},
        {"disabled in high contrast: gray alone",
         K::On,
         false,
         true,
         {DarkScheme::Gray},
         {DarkScheme::Light, Green}},
    };
    // Made before the rigs, so each keypad is created in the dark colours; the test for a scheme
    // changed later does it the other way round.
    const DarkScheme scheme;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Pad::Full, SerialProfile(), c.highContrast);
        if (!c.enabled) rig.disabled.insert(c.key);
        rig.keypad->Redraw();
        // Leaves out the two-pixel edges, which may be drawn in the desktop's 3D colours.
        // DarkScheme::Light is one of these and would pass for the embossing of a disabled
        // caption.
        const std::set<COLORREF> inside = Painted(rig.Button(c.key)).Inside(2);
        EXPECT_TRUE(inside.count(DarkScheme::Face)) << "the face is the desktop's";
        for (COLORREF colour : c.drawn) EXPECT_TRUE(inside.count(colour)) << std::hex << colour;
        for (COLORREF colour : c.notDrawn) EXPECT_FALSE(inside.count(colour)) << std::hex << colour;
    }
}

// Lamps in a dark scheme keep their own colours; in high contrast lit is the
// desktop's highlight and dark its face, and the basic OP bar marks
// transmitting with a bar of the highlight's text.
TEST(Win32Keypad, HighContrastLampsAreLitByTheHighlight) {
    using namespace lampcolour;
    // A lamp is judged by two places: the edge gives its fill, the middle gives the caption or, on
    // a bar, the transmit mark. With bits 0x10 the OP bar is the highlight throughout; with 0x18
    // its middle turns to the highlight's text colour.
    const struct {
        const char* name;
        Pad pad;
        int lamp;
        std::uint8_t bits;
        bool highContrast;
        COLORREF edge, middle;  // at a lamp's left edge, and at its middle
    } cases[] = {
        {"lit", Pad::Full, int(FullLamp::On), 0x01, false, Lime, Black},
        {"dark", Pad::Full, int(FullLamp::On), 0x00, false, Green, Silver},
        {"lit, high contrast", Pad::Full, int(FullLamp::On), 0x01, true, DarkScheme::Highlight,
         DarkScheme::HighlightText},
        {"dark, high contrast", Pad::Full, int(FullLamp::Tx), 0x10, true, DarkScheme::Face,
         DarkScheme::Text},
        {"bar lit, high contrast", Pad::Basic, int(BasicBar::Op), 0x10, true, DarkScheme::Highlight,
         DarkScheme::Highlight},
        {"bar transmitting, high contrast", Pad::Basic, int(BasicBar::Op), 0x18, true,
         DarkScheme::Highlight, DarkScheme::HighlightText},
        {"bar dark, high contrast", Pad::Basic, int(BasicBar::Alarm), 0x18, true, DarkScheme::Face,
         DarkScheme::Face},
    };
    const DarkScheme scheme;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.pad, SerialProfile(), c.highContrast);
        rig.model.SetLampBits(c.bits);
        const Painting lamp = Painted(rig.Lamp(c.lamp));
        // One pixel in from the left at middle height, where no caption or mark is expected.
        EXPECT_EQ(lamp.At(1, -1), c.edge);
        // A full lamp's middle is its caption's: one of its pixels.
        if (c.pad == Pad::Full)
            EXPECT_TRUE(lamp.Inside(1).count(c.middle)) << std::hex << c.middle;
        else
            EXPECT_EQ(lamp.At(-1, -1), c.middle);
    }
}

// Colours chosen while the keypad is up: it draws in them at once.
TEST(Win32Keypad, ANewSchemeIsDrawnWithoutARestart) {
    Rig rig(Pad::Full);
    // Makes sure the desktop isn't already in the dark face colour, or the wait below would prove
    // nothing.
    ASSERT_FALSE(Painted(rig.Button(K::Input)).Inside(2).count(DarkScheme::Face));
    const DarkScheme scheme;
    // The change reaches the window as a message: served until drawn.
    bool drawn = false;
    // At most 1000 rounds with waits of up to 10 ms, so about ten seconds before the test gives
    // up.
    for (int i = 0; i < 1000 && !drawn; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        const std::set<COLORREF> inside = Painted(rig.Button(K::Input)).Inside(2);
        // Both colours are needed: a new face with the old caption colour is only half the change.
        drawn = inside.count(DarkScheme::Face) && inside.count(DarkScheme::Text);
        // Waits for a message but no longer than 10 ms, so the loop doesn't spin while the change
        // is on its way.
        if (!drawn) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    EXPECT_TRUE(drawn);
}

// What a screen reader reads of a control over MSAA.
struct Heard {
    std::wstring name, description, value;
    // -1 means that the state couldn't be read. It has every bit set and would match any expected
    // bit, so the test rules it out before looking at bits.
    LONG state = -1;
};

// Asks through the same interface that assistive programs use. If the control gives no accessible
// object, the result keeps its empty texts and the state of -1.
Heard HeardOf(HWND control) {
    Heard heard;
    IAccessible* object = nullptr;
    if (FAILED(AccessibleObjectFromWindow(control, DWORD(OBJID_CLIENT), __uuidof(IAccessible),
                                          reinterpret_cast<void**>(&object))))
        return heard;
    VARIANT self{};
    self.vt = VT_I4;
    // Asks about the control itself and not one of its children.
    self.lVal = CHILDID_SELF;
    // Takes the getter as a member pointer so that one body serves name, description and value. A
    // property that fails or comes back null reads "(none)", which keeps it apart from an empty
    // text.
    auto text = [&](HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
        BSTR b = nullptr;
        const HRESULT hr = (object->*get)(self, &b);
        std::wstring s = SUCCEEDED(hr) && b ? std::wstring(b, SysStringLen(b)) : L"(none)";
        SysFreeString(b);
        return s;
    };
    heard.name = text(&IAccessible::get_accName);
    heard.description = text(&IAccessible::get_accDescription);
    heard.value = text(&IAccessible::get_accValue);
    VARIANT state{};
    if (SUCCEEDED(object->get_accState(self, &state)) && state.vt == VT_I4)
        heard.state = state.lVal;
    object->Release();
    return heard;
}

// The state changes told for this process's windows.
std::vector<HWND> stateChanges;
// Called while this thread fetches messages, because the hook is out of context. Changes to other
// parts of a window, such as its frame, are left out.
void CALLBACK OnStateChange(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
    if (object == OBJID_CLIENT) stateChanges.push_back(window);
}

// A latched key and a held one are pressed, a disabled one unavailable; a
// lamp is "ON lamp", lit or dark, as the Linux program says them; each
// change is told.
TEST(Win32Keypad, ScreenReadersHearLatchesAndLamps) {
    // Declared ahead of the hook and the rigs, so COM is shut down after they are finished with.
    struct Com {
        Com() { CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
        ~Com() { CoUninitialize(); }
    } com;
    // Limited to the one event and to this process; 0 stands for any of its threads.
    const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_STATECHANGE, nullptr, &OnStateChange,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_TRUE(hook);
    // Handles what is queued and returns without waiting. It is also what gets pending events
    // delivered to the callback.
    auto serve = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    };
    const struct {
        const char* name;
        Pad pad;
        std::function<void(Rig&)> act;
        std::function<HWND(Rig&)> control;
        std::wstring heardName, description;
        // has lists bits that must be set, hasNot bits that must be clear; 0 asks for nothing.
        LONG has, hasNot;  // state bits
        bool told;         // a state change told for it
    } cases[] = {
        {"a latched key", Pad::Full, [](Rig& r) { r.RightClick(K::Power); },
         [](Rig& r) { return r.Button(K::Power); }, L"POWER", L"Alt+P", STATE_SYSTEM_PRESSED,
         STATE_SYSTEM_UNAVAILABLE, true},
        {"a key held on the keyboard", Pad::Full, [](Rig& r) { r.Key(WM_KEYDOWN, 'L', true); },
         [](Rig& r) { return r.Button(K::LMinus); }, L"L-", L"Ctrl+L", STATE_SYSTEM_PRESSED, 0,
         true},
        {"the latch a press raised", Pad::Full,
         [](Rig& r) {
             r.RightClick(K::Cat);
             // S lifts the CAT latch, so the control watched is the one released and not the one
             // pressed.
             r.Key(WM_KEYDOWN, 'S');
         },
         [](Rig& r) { return r.Button(K::Cat); }, L"CAT", L"Alt+T", 0, STATE_SYSTEM_PRESSED, true},
        {"a disabled key", Pad::Basic,
         [](Rig& r) {
             r.disabled.insert(K::Off);
             r.keypad->Redraw();
         },
         [](Rig& r) { return r.Button(K::Off); }, L"OFF", L"Alt+F", STATE_SYSTEM_UNAVAILABLE,
         STATE_SYSTEM_PRESSED, false},
        {"a lit lamp", Pad::Full, [](Rig& r) { r.model.SetLampBits(0x19); },
         [](Rig& r) { return r.Lamp(int(FullLamp::Tx)); }, L"TX lamp", L"lit", 0,
         STATE_SYSTEM_PRESSED, true},
        {"a dark lamp", Pad::Full, [](Rig& r) { r.model.SetLampBits(0x19); },
         [](Rig& r) { return r.Lamp(int(FullLamp::Alarm)); }, L"AL lamp", L"dark", 0, 0, false},
        {"a lit bar", Pad::Basic, [](Rig& r) { r.model.SetLampBits(0x40); },
         [](Rig& r) { return r.Lamp(int(BasicBar::Tune)); }, L"TUNE lamp", L"lit", 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.pad);
        const HWND control = c.control(rig);
        // Building the rig may raise events of its own. They are delivered first and then cleared,
        // so that what is counted below comes from act.
        serve();
        stateChanges.clear();
        c.act(rig);
        serve();
        const Heard heard = HeardOf(control);
        EXPECT_EQ(heard.name, c.heardName);
        EXPECT_EQ(heard.description, c.description);
        // Only the lamp rows have these descriptions; a lamp gives its state as its value too,
        // while a key's value isn't checked.
        if (c.description == L"lit" || c.description == L"dark") {
            EXPECT_EQ(heard.value, c.description);
        }
        ASSERT_NE(heard.state, -1);
        EXPECT_EQ(heard.state & c.has, c.has) << std::hex << heard.state;
        EXPECT_EQ(heard.state & c.hasNot, 0) << std::hex << heard.state;
        // Checks silence as well: a row with told false fails if a change is announced for its
        // control. Several announcements count the same as one.
        EXPECT_EQ(std::count(stateChanges.begin(), stateChanges.end(), control) > 0, c.told);
    }
    UnhookWinEvent(hook);
}

TEST(Win32Keypad, ButtonsAreNamedByTheirCaptionsWithoutTheAccelerator) {
    Rig rig(Pad::Full);
    for (int k = 0; k < kFrontKeyCount; ++k) {
        wchar_t text[64] = {};
        GetWindowTextW(rig.Button(static_cast<K>(k)), text, 64);
        // The window text has to match the spoken name exactly, so an accelerator mark left in it
        // would fail.
        EXPECT_EQ(text, WidePath(SpokenName(static_cast<K>(k))));
    }
}

// The text the keypad's tool tip control holds for a tool (a control's
// window or a place's number); "(none)" without one.
std::wstring TipOf(const Rig& rig, UINT_PTR id) {
    // Asks twice: first whether the tool exists, with no text buffer, and then for its text. A
    // missing tool and an empty tip therefore give different results.
    wchar_t text[1024] = {};
    TTTOOLINFOW tool{};
    // The structure's size without its last, reserved field, which older versions of the common
    // controls accept too.
    tool.cbSize = TTTOOLINFOW_V2_SIZE;
    tool.hwnd = rig.Window();
    // A tool is found by window and id together. The id is a control's window handle for an
    // enabled control's tip, and a button's number for the tips over disabled ones.
    tool.uId = id;
    if (!SendMessageW(rig.keypad->Tooltip(), TTM_GETTOOLINFOW, 0, reinterpret_cast<LPARAM>(&tool)))
        return L"(none)";
    tool.lpszText = text;
    // The count passed is the buffer's size in characters and limits what is copied into text.
    SendMessageW(rig.keypad->Tooltip(), TTM_GETTEXTW, WPARAM(std::size(text)),
                 reinterpret_cast<LPARAM>(&tool));
    return text;
}

TEST(Win32Keypad, EveryButtonAndLampHasTheModelsTip) {
    for (Pad pad : {Pad::Full, Pad::Basic}) {
        SCOPED_TRACE(pad == Pad::Full ? "full" : "basic");
        Rig rig(pad);
        ASSERT_TRUE(rig.keypad->Tooltip());
        int buttons = 0;
        for (int k = 0; k < kFrontKeyCount; ++k) {
            const K key = static_cast<K>(k);
            // Keys without a button on this pad have no tip to compare.
            if (!HasButton(pad, key)) continue;
            ++buttons;
            EXPECT_EQ(TipOf(rig, UINT_PTR(rig.Button(key))), CrLfLines(ButtonTip(pad, key)))
                << SpokenName(key);
        }
        // Guards the loop above: if HasButton wrongly left keys out, their tips would go unchecked
        // without this count.
        EXPECT_EQ(buttons, pad == Pad::Full ? 18 : 8);
        for (int lamp = 0; lamp < (pad == Pad::Full ? kFullLampCount : kBasicBarCount); ++lamp)
            EXPECT_EQ(TipOf(rig, UINT_PTR(rig.Lamp(lamp))),
                      CrLfLines(pad == Pad::Full ? LampTip(pad, static_cast<FullLamp>(lamp))
                                                 : BarTip(static_cast<BasicBar>(lamp))))
                << "lamp " << lamp;
    }
    // The expected tips above go through CrLfLines themselves, so its own result is pinned once to
    // a literal.
    EXPECT_EQ(CrLfLines("a\nb"), L"a\r\nb");
}

// A disabled button gets no mouse messages: the keypad's own tool over its
// place tells its tip, where the button is now.
TEST(Win32Keypad, ADisabledButtonsTipIsTheKeypadsOverItsPlace) {
    Rig rig(Pad::Full);
    for (int k = 0; k < kFrontKeyCount; ++k) rig.disabled.insert(static_cast<K>(k));
    rig.keypad->Redraw();
    ASSERT_FALSE(IsWindowEnabled(rig.Button(K::Power)));
    // Laid out again at twice the density: the places follow.
    RECT suggested{40, 50, 1240, 450};
    // 192 is twice the usual 96 DPI. The buttons move and grow, so tool places kept from the first
    // layout would miss the points tested below.
    SendMessageW(rig.Window(), WM_DPICHANGED, MAKEWPARAM(192, 192),
                 reinterpret_cast<LPARAM>(&suggested));
    for (K key : {K::Power, K::LMinus, K::On}) {
        RECT r{};
        GetWindowRect(rig.Button(key), &r);
        // A RECT taken as two points: from screen coordinates to those of the keypad's client
        // area, which the hit test expects.
        MapWindowPoints(nullptr, rig.Window(), reinterpret_cast<POINT*>(&r), 2);
        wchar_t text[1024] = {};
        TTHITTESTINFOW hit{};
        hit.hwnd = rig.Window();
        // The middle of the button, so rounding at its borders doesn't matter.
        hit.pt = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        hit.ti.cbSize = TTTOOLINFOW_V2_SIZE;
        hit.ti.lpszText = text;
        ASSERT_TRUE(
            SendMessageW(rig.keypad->Tooltip(), TTM_HITTESTW, 0, reinterpret_cast<LPARAM>(&hit)))
            << SpokenName(key);
        // The button's number and not its window handle: the tool hit belongs to the keypad
        // window, which does get the mouse over a disabled button.
        EXPECT_EQ(hit.ti.uId, UINT_PTR(Win32Keypad::ButtonId(key)));
        EXPECT_EQ(TipOf(rig, hit.ti.uId), CrLfLines(ButtonTip(Pad::Full, key))) << SpokenName(key);
    }
}

// Every caption and the title fit, at the DPI the window has and at larger ones.
void ExpectTextsFit(const Rig& rig, Pad pad, UINT dpi) {
    // Used for measuring alone; nothing is drawn into it.
    const HDC dc = CreateCompatibleDC(nullptr);
    for (int k = 0; k < kFrontKeyCount; ++k) {
        const HWND button = rig.Button(static_cast<K>(k));
        if (!button) continue;
        // The font the button really has, so the measurement follows the keypad's own scaling.
        SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(button, WM_GETFONT, 0, 0)));
        const std::wstring caption = WidePath(TextOf(static_cast<K>(k)).caption);
        RECT text{};
        // DT_CALCRECT draws nothing and sets the rectangle to the text's size. An ampersand counts
        // as an accelerator mark and adds no width.
        DrawTextW(dc, caption.c_str(), -1, &text, DT_CALCRECT | DT_SINGLELINE);
        // Keys of a wheel pair have an arrow glyph beside the caption. It is allowed 16 pixels at
        // 96 DPI, so 32 at 192.
        const bool arrow = PairOf(static_cast<K>(k)) != WheelPair::None;
        RECT client;
        GetClientRect(button, &client);
        // The edges take two pixels each side.
        EXPECT_LE(text.right + (arrow ? MulDiv(16, dpi, 96) : 0), client.right - 4)
            << SpokenName(static_cast<K>(k)) << " at " << dpi;
        EXPECT_LE(text.bottom, client.bottom - 4) << SpokenName(static_cast<K>(k)) << " at " << dpi;
    }
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ASSERT_TRUE(
        SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi));
    // Tool windows have the small caption font in their title bar, here in its size for the DPI
    // under test.
    const HFONT titleFont = CreateFontIndirectW(&metrics.lfSmCaptionFont);
    SelectObject(dc, titleFont);
    wchar_t title[128] = {};
    GetWindowTextW(rig.Window(), title, 128);
    SIZE titleSize{};
    GetTextExtentPoint32W(dc, title, int(wcslen(title)), &titleSize);
    RECT window;
    GetWindowRect(rig.Window(), &window);
    // The title shares its bar with the close button, whose width is added before comparing with
    // the window's.
    EXPECT_LE(titleSize.cx + GetSystemMetricsForDpi(SM_CXSMSIZE, dpi), window.right - window.left)
        << (pad == Pad::Full ? "full" : "basic") << " at " << dpi;
    // The DC goes first because the title font is still selected into it.
    DeleteDC(dc);
    DeleteObject(titleFont);
}

// Each program's basic keypad from its own layout: the serial program's
// TUNE bar starts a pixel further left, both ending where the AL bar starts.
TEST(Win32Keypad, TheSerialProgramsTuneBarStartsFurtherLeft) {
    // The rig and its windows are gone when this returns, so the rectangles are copied out. They
    // are in screen coordinates; the checks compare edges within one rig and widths between the
    // two.
    auto tuneAndAlarm = [](const ProgramProfile& profile) {
        Rig rig(Pad::Basic, profile);
        RECT tune{}, alarm{};
        GetWindowRect(rig.Lamp(int(BasicBar::Tune)), &tune);
        GetWindowRect(rig.Lamp(int(BasicBar::Alarm)), &alarm);
        return std::pair{tune, alarm};
    };
    const auto [usbTune, usbAlarm] = tuneAndAlarm(UsbProfile());
    const auto [serialTune, serialAlarm] = tuneAndAlarm(SerialProfile());
    EXPECT_EQ(usbTune.right, usbAlarm.left);
    EXPECT_EQ(serialTune.right, serialAlarm.left);
    // With both bars ending where AL starts, the greater width means the earlier start.
    EXPECT_GT(serialTune.right - serialTune.left, usbTune.right - usbTune.left);
    EXPECT_EQ(serialAlarm.right - serialAlarm.left, usbAlarm.right - usbAlarm.left);
}

TEST(Win32Keypad, ScalesWithTheDpiAndClipsNoText) {
    for (Pad pad : {Pad::Full, Pad::Basic}) {
        Rig rig(pad);
        const UINT dpi = GetDpiForWindow(rig.Window());
        ExpectTextsFit(rig, pad, dpi);
        RECT client;
        GetClientRect(rig.Window(), &client);
        // Copied before the DPI message, since the button is resized by it.
        const RECT button = [&] {
            RECT r;
            GetClientRect(rig.Button(K::Power), &r);
            return r;
        }();

        // Twice the client size, given as a rectangle for the outer window. For a client of 300 by
        // 100 it is 40, 50, 640, 250.
        RECT suggested{40, 50, 40 + 2 * client.right, 50 + 2 * client.bottom};
        SendMessageW(rig.Window(), WM_DPICHANGED, MAKEWPARAM(2 * dpi, 2 * dpi),
                     reinterpret_cast<LPARAM>(&suggested));
        ExpectTextsFit(rig, pad, 2 * dpi);
        RECT scaled;
        GetClientRect(rig.Window(), &scaled);
        // Taking the suggested height as it is would leave the client area short by the title bar,
        // so the keypad has to make room for its frame. One pixel is allowed for rounding.
        EXPECT_GE(scaled.bottom, 2 * client.bottom - 1);
        RECT scaledButton;
        GetClientRect(rig.Button(K::Power), &scaledButton);
        EXPECT_NEAR(scaledButton.bottom, 2 * button.bottom, 1);
        // The position does come from the suggested rectangle, so the window lands where Windows
        // asked for it.
        EXPECT_EQ(rig.keypad->Place().left, 40);
        EXPECT_EQ(rig.keypad->Place().top, 50);
    }
}

}  // namespace
}  // namespace linamp::win32
