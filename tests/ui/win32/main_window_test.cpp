// The main window over a session whose link is scripted, run by the program's
// own message loop step: what a screen reader reads of the display, the
// display's text copied by its shortcut, the wait window's keyboard, the
// link-loss box's reason, the Help menu's pages, where the keypads start,
// what a close while minimised or maximised keeps, and the texts of its
// boxes and dialogs shown whole.
#include <gtest/gtest.h>
#include <oleacc.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "FakeSettingsBackend.h"
#include "ScriptedLink.h"
#include "session/CommandTable.h"
#include "session/KeysHelp.h"
#include "session/StatusPanels.h"
#include "session/WindowTexts.h"
#include "settings/RegistryBackend.h"
#include "protocol/Frames.h"
#include "protocol/PanelCommand.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/Win32MainWindow.h"
#include "ui/win32/Win32Program.h"
#include "ui/win32/Win32Ui.h"
#include "ui/win32/WinText.h"
#include "ui/win32/keypad/Win32Keypad.h"

namespace linamp::win32 {
namespace {

using namespace std::chrono_literals;
using Bytes = test::ScriptedLink::Bytes;
using Clock = std::chrono::steady_clock;

struct ScriptedProgramLink : WinProgramLink {
    DeviceLink& Link() override { return link; }
    void ApplySettings(const SettingsValues&) override {}
    bool HasTarget(const SettingsValues&) const override { return true; }
    std::string DeviceText(const SettingsValues& v) const override {
        return "COM" + std::to_string(v.comId);
    }
    void RunDialog(HINSTANCE, HWND, SettingsValues&) override {}
    test::ScriptedLink link;
};

void HoldKeys(bool ctrl, bool shift) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_CONTROL] = keys[VK_LCONTROL] = ctrl ? 0x80 : 0;
    keys[VK_SHIFT] = keys[VK_LSHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
}

struct Release {
    void operator()(IUnknown* p) const { p->Release(); }
};
using Accessible = std::unique_ptr<IAccessible, Release>;

VARIANT Self() {
    VARIANT self{};
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    return self;
}

std::wstring Taken(BSTR text) {
    std::wstring s = text ? std::wstring(text, SysStringLen(text)) : std::wstring();
    SysFreeString(text);
    return s;
}

Accessible ObjectOf(HWND window) {
    IAccessible* object = nullptr;
    const HRESULT hr = AccessibleObjectFromWindow(
        window, DWORD(OBJID_CLIENT), __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    EXPECT_EQ(hr, S_OK);
    return Accessible(SUCCEEDED(hr) ? object : nullptr);
}

std::wstring ValueOf(HWND window) {
    const Accessible object = ObjectOf(window);
    BSTR value = nullptr;
    if (!object || FAILED(object->get_accValue(Self(), &value))) return L"(no value)";
    return Taken(value);
}

void SetClipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
    std::copy_n(text.c_str(), text.size() + 1, static_cast<wchar_t*>(GlobalLock(memory)));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

std::wstring Clipboard() {
    if (!OpenClipboard(nullptr)) return L"(not open)";
    std::wstring text = L"(none)";
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const wchar_t*>(GlobalLock(data));
        GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
}

// The value-change events of this process, with the value read when told.
struct Told {
    HWND window;
    LONG object, child;
    std::wstring value;
};
std::vector<Told> told;

void CALLBACK OnWinEvent(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG child, DWORD, DWORD) {
    told.push_back({window, object, child, object == OBJID_CLIENT ? ValueOf(window) : L""});
}

class Rig {
public:
    // store: where the window keeps its settings; the fake one when null.
    explicit Rig(SettingsBackend* store = nullptr) {
        settings.values["COM_ID"] = std::int32_t{9};
        // Not the built-in values: a status with ON, ALARM and TUNE lit, a
        // screen of 'J' (rows 1, 3 and 5 inverse by the same byte).
        link.link.OnWrite = [this](const Bytes& frame) {
            if (frame != Bytes(kQueryFrame.begin(), kQueryFrame.end())) return;
            if (alternate) screen = screen == 0x2A ? 0x21 : 0x2A;
            link.link.Feed(BuildResponseFrame(0xF8, Bytes(360, screen.load())));
        };
        window = std::make_unique<Win32MainWindow>(MainWindowDeps{
            GetModuleHandleW(nullptr), SerialProfile(), queue, link, store ? *store : settings});
        ShowWindow(Main(), SW_SHOWNOACTIVATE);  // the keypads stay hidden
    }
    ~Rig() {
        window.reset();
        HoldKeys(false, false);
    }

    HWND Main() const { return window->Window(); }
    HWND Display() const { return window->DisplayWindow(); }
    TerminalSession& Session() const { return window->Session(); }

    // The program's message loop, until done.
    bool Pump(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        const auto end = Clock::now() + limit;
        for (;;) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT || window->PreTranslate(msg)) continue;
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            if (done()) return true;
            if (Clock::now() > end) return false;
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
    }
    bool Online() {
        SendMessageW(Main(), WM_COMMAND, cmdOpen, 0);
        return Pump([&] {
            return Session().State() == ConnectionState::Online && Session().FrameDrawn() &&
                   !Session().WorkerRunning();
        });
    }
    // Through the message queue, as the keyboard would: the accelerators first.
    void PostKey(HWND to, int key, bool ctrl, bool shift) {
        HoldKeys(ctrl, shift);
        PostMessageW(to, WM_KEYDOWN, WPARAM(key), 1);
        PostMessageW(to, WM_KEYUP, WPARAM(key), LPARAM(0xC0000001));
        Pump([] { return false; }, 100ms);
        HoldKeys(false, false);
    }
    // Straight to the window, as no accelerator took it.
    void SendKey(HWND to, int key, bool ctrl, bool shift) {
        HoldKeys(ctrl, shift);
        SendMessageW(to, WM_KEYDOWN, WPARAM(key), 1);
        SendMessageW(to, WM_KEYUP, WPARAM(key), LPARAM(0xC0000001));
        HoldKeys(false, false);
    }
    int Written(std::uint8_t code) {
        const auto frame = MakeCommandFrame(code);
        const auto writes = link.link.Writes();
        return int(std::count(writes.begin(), writes.end(), Bytes(frame.begin(), frame.end())));
    }
    std::wstring Text() const { return Wide(Session().DisplayText()); }

    const ComApartment com;  // outlives the window and the objects it hands out
    MainThreadQueue queue;
    ScriptedProgramLink link;
    FakeSettingsBackend settings;
    std::atomic<std::uint8_t> screen{0x2A};
    std::atomic<bool> alternate{false};
    std::unique_ptr<Win32MainWindow> window;
};

// Answers every message box shown on this thread with OK as it comes up, and
// keeps its text.
class BoxCloser {
public:
    BoxCloser() {
        self_ = this;
        hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    ~BoxCloser() {
        UnhookWindowsHookEx(hook_);
        self_ = nullptr;
    }
    BoxCloser(const BoxCloser&) = delete;
    BoxCloser& operator=(const BoxCloser&) = delete;

    std::vector<std::wstring> texts;

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && self_) {
            const HWND box = reinterpret_cast<HWND>(wParam);
            wchar_t name[16] = L"";
            GetClassNameW(box, name, 16);
            if (std::wstring(name) == L"#32770") {
                wchar_t text[2048] = L"";
                GetDlgItemTextW(box, 0xFFFF, text, 2048);  // the box's text control
                self_->texts.push_back(text);
                PostMessageW(box, WM_COMMAND, IDOK, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static inline BoxCloser* self_ = nullptr;
    HHOOK hook_ = nullptr;
};

// Without a mouse: the wait window comes up with the keyboard on Abort, is a
// window of its own in Alt+Tab, and each of its keys aborts: the attempts
// stop, the window goes, and the keyboard goes back to the main window.
TEST(MainWindow, TheWaitWindowTakesTheKeyboardAndItsKeysAbort) {
    const struct {
        const char* name;
        int key;
    } rows[] = {{"Escape", VK_ESCAPE}, {"Enter", VK_RETURN}, {"Space", VK_SPACE}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Rig rig;
        BoxCloser boxes;
        SetForegroundWindow(rig.Main());
        ASSERT_TRUE(rig.Pump([&] { return GetActiveWindow() == rig.Main(); }));
        rig.link.link.SetOpenStatus(status::InvalidHandle, {"nothing at COM9", ""});
        SendMessageW(rig.Main(), WM_COMMAND, cmdOpen, 0);
        const HWND wait = FindWindowW(L"TWaitForm", nullptr);
        ASSERT_NE(wait, nullptr);
        const HWND bar = FindWindowExW(wait, nullptr, PROGRESS_CLASSW, nullptr);
        const HWND abort = FindWindowExW(wait, nullptr, L"Button", nullptr);
        ASSERT_TRUE(rig.Pump([&] {
            return IsWindowVisible(wait) && SendMessageW(bar, PBM_GETPOS, 0, 0) >= 6;
        }));
        EXPECT_EQ(GetActiveWindow(), wait);
        ASSERT_EQ(GetFocus(), abort);
        const LONG_PTR exStyle = GetWindowLongPtrW(wait, GWL_EXSTYLE);
        EXPECT_TRUE(exStyle & WS_EX_APPWINDOW);
        EXPECT_FALSE(exStyle & WS_EX_TOOLWINDOW) << "a tool window is left out of Alt+Tab";
        // To the window with the keyboard, as the keyboard sends it.
        rig.PostKey(GetFocus(), r.key, false, false);
        ASSERT_TRUE(rig.Pump([&] { return !boxes.texts.empty(); }));
        EXPECT_FALSE(IsWindowVisible(wait));
        EXPECT_EQ(boxes.texts[0], L"PROCESS ABORTED...  #[2031]\n\nnothing at COM9.");
        EXPECT_EQ(rig.Session().State(), ConnectionState::Offline);
        const auto opens = [&] {
            const auto calls = rig.link.link.Calls();
            return std::count_if(calls.begin(), calls.end(),
                                 [](const auto& c) { return c.op == "Open"; });
        };
        EXPECT_LT(opens(), 100);
        EXPECT_FALSE(rig.Session().WorkerRunning());
        EXPECT_TRUE(rig.Pump([&] { return GetActiveWindow() == rig.Main(); }));
    }
}

// Logoff or shutdown, as the system sends it to the window. During an update
// the end is refused with its reason, nothing is saved or closed, and the
// update completes. Otherwise the settings are saved as Exit saves them,
// with no box (nobody may be there to answer one), and the link is closed.
TEST(MainWindow, TheSessionEndWaitsForAnUpdateAndOtherwiseSavesAsExitDoes) {
    const std::wstring key = L"Software\\Kavro\\LinampSessionEndTest";
    struct Row {
        const char* name;
        bool updating;
        bool saveFails;
    };
    const Row rows[] = {
        {"during an update", true, false},
        {"while polling", false, false},
        {"while polling, the save failing", false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
        RegistryBackend registry(key);
        FakeSettingsBackend failing;
        failing.values["COM_ID"] = std::int32_t{9};
        failing.commitError = "The settings can't be written.";
        Rig rig(r.saveFails ? static_cast<SettingsBackend*>(&failing) : &registry);
        BoxCloser boxes;
        ASSERT_TRUE(rig.Online());
        SetWindowPos(rig.Main(), nullptr, 100, 120, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        std::promise<void> release;
        const std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> transferred{false};
        if (r.updating) {
            ASSERT_TRUE(rig.Session().Controller().BeginUpdate([&](TFW_UpdateThread&) {
                released.wait();
                transferred = true;
            }));
            ASSERT_EQ(rig.Session().State(), ConnectionState::Updating);
        }
        const LRESULT may = SendMessageW(rig.Main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
        EXPECT_EQ(may, r.updating ? FALSE : TRUE);
        EXPECT_EQ(rig.window->SessionEndHeld(),
                  r.updating ? Wide(SessionEndHeldText()) : std::wstring());
        // The system tells every window whether the end came after all.
        SendMessageW(rig.Main(), WM_ENDSESSION, may, ENDSESSION_LOGOFF);
        RegistryBackend saved(key);
        if (r.updating) {
            EXPECT_FALSE(saved.Has("ApplicationLeft"));
            EXPECT_TRUE(rig.link.link.IsOpen());
            release.set_value();
            ASSERT_TRUE(rig.Pump([&] {
                return rig.Session().State() == ConnectionState::Online &&
                       !rig.Session().WorkerRunning() && rig.Session().Polling();
            }));
            EXPECT_TRUE(transferred);
            EXPECT_EQ(rig.window->SessionEndHeld(), L"");
            EXPECT_EQ(SendMessageW(rig.Main(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF), TRUE);
        } else {
            release.set_value();
            EXPECT_FALSE(rig.link.link.IsOpen());
            EXPECT_EQ(rig.Session().LiveThreads(), 0u);
            if (!r.saveFails) {
                EXPECT_EQ(saved.ReadInt("ApplicationLeft"), 100);
                EXPECT_EQ(saved.ReadInt("ApplicationTop"), 120);
            }
        }
        rig.Pump([] { return true; });  // what is queued runs: a box due comes up
        EXPECT_TRUE(boxes.texts.empty()) << Narrow(boxes.texts.empty() ? L"" : boxes.texts[0]);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

TEST(MainWindow, ALinkLossBoxSaysWhy) {
    Rig rig;
    BoxCloser boxes;
    ASSERT_TRUE(rig.Online());
    rig.link.link.SetLossReason({"COM9: the device is gone", "plug the adapter in again"});
    rig.link.link.FailReads(status::IoError);
    ASSERT_TRUE(rig.Pump([&] { return !boxes.texts.empty(); }));
    EXPECT_EQ(boxes.texts[0], L"FATAL ERROR ON SERIAL LINK...  #[2150]\n\nCOM9: the device is "
                              L"gone.\nPlug the adapter in again.");
    EXPECT_EQ(rig.Session().State(), ConnectionState::Offline);
}

TEST(MainWindow, TheDisplayIsAReadOnlyTextObjectWithTheSessionsText) {
    Rig rig;
    const Accessible object = ObjectOf(rig.Display());
    ASSERT_TRUE(object);
    BSTR name = nullptr;
    ASSERT_EQ(object->get_accName(Self(), &name), S_OK);
    EXPECT_EQ(Taken(name), L"Amplifier display");
    VARIANT role{}, state{};
    ASSERT_EQ(object->get_accRole(Self(), &role), S_OK);
    EXPECT_EQ(role.vt, VT_I4);
    EXPECT_EQ(role.lVal, ROLE_SYSTEM_TEXT);
    ASSERT_EQ(object->get_accState(Self(), &state), S_OK);
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_READONLY);
    HWND window = nullptr;
    EXPECT_EQ(WindowFromAccessibleObject(object.get(), &window), S_OK);
    EXPECT_EQ(window, rig.Display());
    // Where the display is drawn.
    LONG x = 0, y = 0, w = 0, h = 0;
    ASSERT_EQ(object->accLocation(&x, &y, &w, &h, Self()), S_OK);
    RECT area = rig.window->DisplayArea();
    MapWindowPoints(rig.Main(), nullptr, reinterpret_cast<POINT*>(&area), 2);
    EXPECT_EQ(x, area.left);
    EXPECT_EQ(y, area.top);
    EXPECT_EQ(w, area.right - area.left);
    EXPECT_EQ(h, area.bottom - area.top);

    BSTR value = nullptr;
    ASSERT_EQ(object->get_accValue(Self(), &value), S_OK);
    EXPECT_EQ(Taken(value), L"OFF-LINE");
    ASSERT_TRUE(rig.Online());
    EXPECT_EQ(rig.Text().substr(0, 41), std::wstring(40, L'J') + L"\n");
    EXPECT_EQ(ValueOf(rig.Display()), rig.Text());
}

TEST(MainWindow, ValueChangesAreToldAtMostFourASecondAndTheLastIsNeverLost) {
    Rig rig;
    told.clear();
    const std::unique_ptr<std::remove_pointer_t<HWINEVENTHOOK>, decltype(&UnhookWinEvent)> hook(
        SetWinEventHook(EVENT_OBJECT_VALUECHANGE, EVENT_OBJECT_VALUECHANGE, nullptr, &OnWinEvent,
                        GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT),
        &UnhookWinEvent);
    ASSERT_TRUE(hook);
    auto lastTold = [&] {
        auto last = std::find_if(told.rbegin(), told.rend(),
                                 [&](const Told& t) { return t.window == rig.Display(); });
        return last == told.rend() ? std::wstring(L"(none)") : last->value;
    };
    ASSERT_TRUE(rig.Online());
    ASSERT_TRUE(rig.Pump([&] { return lastTold() == rig.Text(); })) << Narrow(lastTold());

    // Every reply a new screen: each poll changes the text.
    const std::size_t before = told.size();
    rig.alternate = true;
    const auto start = Clock::now();
    rig.Pump([] { return false; }, 1500ms);
    rig.alternate = false;
    const auto elapsed = Clock::now() - start;
    const auto changes = std::count_if(told.begin() + std::ptrdiff_t(before), told.end(),
                                       [&](const Told& t) { return t.window == rig.Display(); });
    EXPECT_GE(changes, 1);
    // A quarter second at least between two: over the time they came in.
    EXPECT_LE(changes, 1 + elapsed / 250ms) << changes << " in " << elapsed / 1ms;
    // Once the screen stands, its text is told.
    ASSERT_TRUE(rig.Pump([&] { return lastTold() == rig.Text(); })) << Narrow(lastTold());
    for (const Told& t : told)
        if (t.window == rig.Display()) {
            EXPECT_EQ(t.object, OBJID_CLIENT);
            EXPECT_EQ(t.child, CHILDID_SELF);
        }

    // Going offline is told too.
    SendMessageW(rig.Main(), WM_COMMAND, cmdClose, 0);
    ASSERT_TRUE(rig.Pump([&] { return lastTold() == L"OFF-LINE"; })) << Narrow(lastTold());
}

TEST(MainWindow, CtrlShiftCCopiesTheShownTextAndNeverSendsCMinus) {
    Rig rig;
    SetClipboard(L"before");
    // No frame drawn yet: nothing to copy.
    rig.PostKey(rig.Main(), 'C', true, true);
    EXPECT_EQ(Clipboard(), L"before");

    ASSERT_TRUE(rig.Online());
    rig.PostKey(rig.Main(), 'C', true, true);
    ASSERT_TRUE(rig.Pump([] { return Clipboard() != L"before"; }));
    EXPECT_EQ(Clipboard(), rig.Text());
    EXPECT_NE(rig.Text().back(), L'\n');
    // The pop-up menu's entry does the same.
    SetClipboard(L"before");
    SendMessageW(rig.Main(), WM_COMMAND, cmdCopyText, 0);
    EXPECT_EQ(Clipboard(), rig.Text());

    // Where no accelerator takes the chord, the window still sends nothing.
    rig.SendKey(rig.Main(), 'C', true, true);
    // Ctrl+C alone is C-: the same path sends it.
    rig.SendKey(rig.Main(), 'C', true, false);
    ASSERT_TRUE(rig.Pump([&] { return rig.Written(cmd::CMinus) > 0; }));
    rig.Session().Controller().WaitWritten();
    EXPECT_EQ(rig.Written(cmd::CMinus), 1);
}

// What the Help command's page showed: read from inside its modal loop,
// which runs this thread's timers, then closed.
struct SeenPage {
    std::wstring title, text;
    bool readOnly = false;
};
SeenPage seenPage;

void CALLBACK ReadPage(HWND, UINT, UINT_PTR timer, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND w, LPARAM found) -> BOOL {
            if (!GetDlgItem(w, TKeysHelpDlg::kTextId)) return TRUE;
            *reinterpret_cast<HWND*>(found) = w;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&dialog));
    if (!dialog) return;  // not open yet
    KillTimer(nullptr, timer);
    wchar_t title[256] = {};
    GetWindowTextW(dialog, title, 256);
    const HWND edit = GetDlgItem(dialog, TKeysHelpDlg::kTextId);
    std::wstring text(std::size_t(GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(edit, text.data(), int(text.size()))));
    seenPage = {title, text, (GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY) != 0};
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
}

TEST(MainWindow, HelpMenuOpensTheKeyboardAndMousePage) {
    Rig rig;
    HMENU help = GetSubMenu(GetMenu(rig.Main()), 2);
    ASSERT_TRUE(help);
    ASSERT_EQ(GetMenuItemCount(help), 2);
    EXPECT_EQ(GetMenuItemID(help, 0), UINT(cmdKeysHelp));
    EXPECT_EQ(GetMenuItemID(help, 1), UINT(cmdAbout));
    wchar_t caption[64] = {};
    GetMenuStringW(help, 0, caption, 64, MF_BYPOSITION);
    EXPECT_EQ(std::wstring(caption), L"Keyboard and mouse\u2026");
    // Menu entries show the table's shortcuts.
    GetMenuStringW(GetMenu(rig.Main()), cmdOpen, caption, 64, MF_BYCOMMAND);
    EXPECT_EQ(std::wstring(caption), L"&Connect\tCtrl+Q");

    seenPage = {};
    SetTimer(nullptr, 0, 20, &ReadPage);
    SendMessageW(rig.Main(), WM_COMMAND, cmdKeysHelp, 0);  // returns once the page is closed
    EXPECT_EQ(seenPage.title, L"Linamp_232: Keyboard and mouse");
    EXPECT_TRUE(seenPage.readOnly);
    EXPECT_EQ(seenPage.text, CrLfLines(KeysHelpPage(SerialProfile())));
    EXPECT_NE(seenPage.text.find(L"\r\n  Ctrl+Alt+K "), std::wstring::npos);
}

// The accelerators made from the table reach their commands.
TEST(MainWindow, TheTablesShortcutsReachTheirCommands) {
    Rig rig;
    for (const auto& [key, panel] : {std::pair{VK_F2, L"F2"}, std::pair{VK_F4, L"F4"}}) {
        PostMessageW(rig.Main(), WM_KEYDOWN, WPARAM(key), 1);
        PostMessageW(rig.Main(), WM_KEYUP, WPARAM(key), LPARAM(0xC0000001));
        EXPECT_TRUE(rig.Pump([&] { return rig.window->PanelText(1) == panel; })) << Narrow(panel);
    }
}

// The menu bar and the pop-up hold the table's entries, separators
// included; the presets' marks are radio marks.
TEST(MainWindow, MenusAreTheCommandTables) {
    Rig rig;
    const std::vector<CommandEntry> table = CommandTable(SerialProfile());
    auto expected = [&](MenuId menu) {
        std::vector<UINT> ids;  // 0: a separator
        for (const std::optional<CommandId>& id : MenuEntries(table, menu))
            ids.push_back(id ? UINT(CommandNumber(*id)) : 0);
        return ids;
    };
    auto shown = [](HMENU menu) {
        std::vector<UINT> ids;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_ID | MIIM_FTYPE;
            GetMenuItemInfoW(menu, UINT(i), TRUE, &item);
            const bool preset = item.wID >= UINT(cmdPreset1) && item.wID < UINT(cmdPreset1 + 5);
            EXPECT_EQ((item.fType & MFT_RADIOCHECK) != 0, preset) << item.wID;
            ids.push_back(item.fType & MFT_SEPARATOR ? 0 : item.wID);
        }
        return ids;
    };
    HMENU bar = GetMenu(rig.Main());
    ASSERT_EQ(GetMenuItemCount(bar), int(std::size(kMenuBar)));
    for (int i = 0; i < GetMenuItemCount(bar); ++i) {
        wchar_t title[32] = {};
        GetMenuStringW(bar, UINT(i), title, 32, MF_BYPOSITION);
        EXPECT_EQ(Narrow(title), MenuTitle(kMenuBar[i]));
        EXPECT_EQ(shown(GetSubMenu(bar, i)), expected(kMenuBar[i])) << i;
    }
    EXPECT_EQ(shown(rig.window->PopupMenu()), expected(MenuId::Popup));
}

// The status bar's panels have the table's widths, and its font shows every
// panel's widest text whole (a 2-pixel border on each side).
TEST(MainWindow, StatusPanelsHoldTheirWidestTextsWhole) {
    Rig rig;
    HWND bar = FindWindowExW(rig.Main(), nullptr, STATUSCLASSNAMEW, nullptr);
    ASSERT_NE(bar, nullptr);
    const std::vector<StatusPanel> panels = StatusPanels(SerialProfile());
    int edges[kStatusPanelCount] = {};
    ASSERT_EQ(SendMessageW(bar, SB_GETPARTS, kStatusPanelCount, reinterpret_cast<LPARAM>(edges)),
              kStatusPanelCount);
    const UINT dpi = GetDpiForWindow(rig.Main());
    int edge = 0;
    HDC dc = GetDC(bar);
    const HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(bar, WM_GETFONT, 0, 0)));
    for (int i = 0; i < kStatusPanelCount; ++i) {
        RECT r{};
        SendMessageW(bar, SB_GETRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r));
        const StatusPanel& panel = panels[std::size_t(i)];
        edge += MulDiv(panel.width, int(dpi), 96);
        EXPECT_EQ(edges[i], edge) << i;
        for (const std::string& text : panel.widest) {
            SIZE size{};
            const std::wstring wide = Wide(text);
            GetTextExtentPoint32W(dc, wide.c_str(), int(wide.size()), &size);
            EXPECT_LE(size.cx, r.right - r.left - 4) << text;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(bar, dc);
}

bool Visible(const wchar_t* caption) {
    const HWND window = FindWindowW(nullptr, caption);
    return window && IsWindowVisible(window);
}

// A held toggle's shortcut: the first key-down and three repeats (previous
// state set), then the key-up. It toggles once, not four times.
TEST(MainWindow, AHeldToggleShortcutTogglesOnce) {
    Rig rig;
    ASSERT_TRUE(rig.Online());
    const struct {
        int key;
        std::function<bool()> state;
    } cases[] = {
        {'F', [&] { return rig.Session().Frozen(); }},
        {'K', [] { return Visible(L"Linamp_232: Keypad"); }},
        {'J', [] { return Visible(L"Linamp_232: JKeypad"); }},
    };
    auto queueEmpty = [] {
        MSG m;
        return !PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE);
    };
    for (const auto& c : cases) {
        const bool before = c.state();
        HoldKeys(true, false);
        PostMessageW(rig.Main(), WM_KEYDOWN, WPARAM(c.key), 1);
        for (int i = 0; i < 3; ++i) PostMessageW(rig.Main(), WM_KEYDOWN, WPARAM(c.key), 0x40000001);
        PostMessageW(rig.Main(), WM_KEYUP, WPARAM(c.key), LPARAM(0xC0000001));
        ASSERT_TRUE(rig.Pump(queueEmpty)) << char(c.key);
        HoldKeys(false, false);
        EXPECT_NE(c.state(), before) << "Ctrl+" << char(c.key);
    }
}

RECT ScreenRectOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// While the OFF question is up, each keypad's OFF is clicked once: a
// MessageBox disables only its owner, so the keypads are disabled by the
// window, and a click that still reaches one asks nothing more.
class OffQuestionClicks {
public:
    explicit OffQuestionClicks(std::vector<HWND> keypads) : keypads_(std::move(keypads)) {
        self_ = this;
        hook_ = SetWindowsHookExW(WH_CBT, &Hook, nullptr, GetCurrentThreadId());
    }
    ~OffQuestionClicks() {
        UnhookWindowsHookEx(hook_);
        self_ = nullptr;
    }
    OffQuestionClicks(const OffQuestionClicks&) = delete;
    OffQuestionClicks& operator=(const OffQuestionClicks&) = delete;

    std::vector<std::wstring> texts;    // every box shown
    std::vector<bool> enabledUnderBox;  // each keypad while the first was up

private:
    static LRESULT CALLBACK Hook(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HCBT_ACTIVATE && self_) {
            const HWND box = reinterpret_cast<HWND>(wParam);
            wchar_t name[16] = L"";
            GetClassNameW(box, name, 16);
            if (std::wstring(name) == L"#32770") {
                wchar_t text[2048] = L"";
                GetDlgItemTextW(box, 0xFFFF, text, 2048);
                self_->texts.push_back(text);
                self_->boxes_.push_back(box);
                // From the box's own message loop, once it runs.
                if (self_->texts.size() == 1)
                    SetTimer(nullptr, 0, 0, &Click);
                else
                    PostMessageW(box, WM_COMMAND, IDNO, 0);
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }
    static void CALLBACK Click(HWND, UINT, UINT_PTR id, DWORD) {
        KillTimer(nullptr, id);
        if (!self_) return;
        for (HWND keypad : self_->keypads_) {
            self_->enabledUnderBox.push_back(IsWindowEnabled(keypad) != FALSE);
            const HWND off = GetDlgItem(keypad, Win32Keypad::ButtonId(FrontKey::Off));
            SendMessageW(off, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
            SendMessageW(off, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
        }
        PostMessageW(self_->boxes_.front(), WM_COMMAND, IDNO, 0);
    }
    static inline OffQuestionClicks* self_ = nullptr;
    HHOOK hook_ = nullptr;
    std::vector<HWND> keypads_, boxes_;
};

TEST(MainWindow, WithTheOffQuestionUpNeitherKeypadsOffAsksAgain) {
    Rig rig;
    ASSERT_TRUE(rig.Online());
    const std::vector<HWND> keypads = {FindWindowW(nullptr, L"Linamp_232: Keypad"),
                                       FindWindowW(nullptr, L"Linamp_232: JKeypad")};
    for (HWND keypad : keypads) ASSERT_NE(keypad, nullptr);
    rig.window->actKeypadExecute();
    const std::wstring question = L"Do you wish to switch the ORVANT linear off?";
    {
        OffQuestionClicks clicks(keypads);
        rig.SendKey(rig.Main(), 'F', false, false);
        EXPECT_EQ(clicks.texts, std::vector<std::wstring>{question});
        EXPECT_EQ(clicks.enabledUnderBox, (std::vector<bool>{false, false}));
    }
    for (HWND keypad : keypads) EXPECT_TRUE(IsWindowEnabled(keypad));
    // The question closed, the keypad's OFF asks again.
    OffQuestionClicks again({});
    const HWND off = GetDlgItem(keypads[0], Win32Keypad::ButtonId(FrontKey::Off));
    SendMessageW(off, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageW(off, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
    EXPECT_EQ(again.texts, std::vector<std::wstring>{question});
    EXPECT_EQ(rig.Written(cmd::Off), 0);
}

// A key held while its window loses the keyboard is let go there: the latch
// its press showed ends, and the next INPUT goes out plain (1, not 19).
TEST(MainWindow, AKeyHeldAcrossAFocusChangeLeavesNoLatch) {
    Rig rig;
    ASSERT_TRUE(rig.Online());
    const HWND keypad = FindWindowW(nullptr, L"Linamp_232: Keypad");
    ASSERT_NE(keypad, nullptr);
    for (HWND window : {rig.Main(), keypad}) {
        for (int key : {'D', 'P', 'T', 'O'}) {
            SendMessageW(window, WM_KEYDOWN, WPARAM(key), 1);
            ASSERT_NE(rig.Session().Keypad().Latch(), ModifierLatch::None) << char(key);
            SendMessageW(window, WM_ACTIVATE, WA_INACTIVE, 0);
            EXPECT_EQ(rig.Session().Keypad().Latch(), ModifierLatch::None) << char(key);
            SendMessageW(window, WM_KEYUP, WPARAM(key), LPARAM(0xC0000001));
        }
    }
    SendMessageW(rig.Main(), WM_CHAR, L'i', 1);
    rig.Session().Controller().WaitWritten();
    EXPECT_EQ(rig.Written(cmd::Input), 1);
    EXPECT_EQ(rig.Written(cmd::InputDisplay), 0);
}

// A first start: no keypad place stored. Both keypads below the whole
// window, frame and status bar included, and shown there.
TEST(MainWindow, FirstStartPutsTheKeypadsBelowTheFramedWindow) {
    Rig rig;
    const RECT main = ScreenRectOf(rig.Main());
    HWND bar = FindWindowExW(rig.Main(), nullptr, STATUSCLASSNAMEW, nullptr);
    ASSERT_NE(bar, nullptr);
    const RECT status = ScreenRectOf(bar);
    ASSERT_GT(status.bottom, status.top);
    for (const wchar_t* caption : {L"Linamp_232: Keypad", L"Linamp_232: JKeypad"}) {
        HWND keypad = FindWindowW(nullptr, caption);
        ASSERT_NE(keypad, nullptr) << Narrow(caption);
        const RECT r = ScreenRectOf(keypad);
        EXPECT_EQ(r.left, main.left) << Narrow(caption);
        EXPECT_EQ(r.top, main.bottom) << Narrow(caption);
        EXPECT_GE(r.top, status.bottom) << Narrow(caption);
    }
    rig.window->actKeypadExecute();
    const RECT shown = ScreenRectOf(FindWindowW(nullptr, L"Linamp_232: Keypad"));
    EXPECT_EQ(shown.top, main.bottom);
}

// Closed from the taskbar while minimised, or while maximised: the presets,
// the place and the shown keypad stay as the restored window had them, and
// the next start opens that window again.
TEST(MainWindow, AMinimisedOrMaximisedCloseKeepsThePresetsAndThePlace) {
    const struct {
        const char* what;
        int show;
        BOOL (*state)(HWND);
    } cases[] = {{"minimised", SW_MINIMIZE, &IsIconic}, {"maximised", SW_MAXIMIZE, &IsZoomed}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Rig rig;
        rig.window->ShowWindows(SW_SHOWNOACTIVATE);
        SendMessageW(rig.Main(), WM_COMMAND, cmdPreset1 + 1, 0);
        // Placed and sized by hand: preset 2 takes the size.
        SetWindowPos(rig.Main(), nullptr, 120, 90, 530, 240, SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_EQ(rig.Session().Settings().presets[1], (PresetSize{240, 530}));
        SendMessageW(rig.Main(), WM_COMMAND, cmdPark, 0);  // the keypad below it
        ShowWindow(rig.Main(), c.show);
        ASSERT_TRUE(c.state(rig.Main()));
        SendMessageW(rig.Main(), WM_CLOSE, 0, 0);

        auto value = [&](const char* name) { return rig.settings.ReadInt(name); };
        EXPECT_EQ(value("ApplicationPreset2Height"), 240);
        EXPECT_EQ(value("ApplicationPreset2Width"), 530);
        EXPECT_EQ(value("ApplicationPresetItem"), 2);
        EXPECT_EQ(value("ApplicationTop"), 90);
        EXPECT_EQ(value("ApplicationLeft"), 120);
        EXPECT_EQ(value("ApplicationHeight"), 240);
        EXPECT_EQ(value("ApplicationWidth"), 530);
        EXPECT_EQ(value("ApplicationKeypadVisible"), 1) << "hidden by the system, still shown";
        EXPECT_EQ(value("ApplicationKeypadTop"), 90 + 240) << "where it stood";
        EXPECT_EQ(value("ApplicationPreset3Width"), 752) << "the others untouched";

        rig.window.reset();
        rig.window = std::make_unique<Win32MainWindow>(MainWindowDeps{
            GetModuleHandleW(nullptr), SerialProfile(), rig.queue, rig.link, rig.settings});
        const RECT again = ScreenRectOf(rig.Main());
        EXPECT_EQ(again.left, 120);
        EXPECT_EQ(again.top, 90);
        EXPECT_EQ(again.right - again.left, 530);
        EXPECT_EQ(again.bottom - again.top, 240);
    }
}

// Presets are kept at 100 % and shown at the window's density: moved to a
// screen of twice the density, F2 gives twice the pixels, and the close
// keeps the sizes as they were. A set of a version that kept the screen's
// pixels (no PresetSizesScaled) opens the same windows as before.
TEST(MainWindow, PresetsAreShownAtTheScreensDensityAndKeptAtOneHundredPercent) {
    Rig rig;
    // Twice its size still fits the smallest desktop Wine shows (1024 x 768).
    SendMessageW(rig.Main(), WM_COMMAND, cmdPreset1 + 1, 0);
    SetWindowPos(rig.Main(), nullptr, 30, 20, 500, 230, SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(rig.Main(), WM_CLOSE, 0, 0);
    auto value = [&](const char* name) { return rig.settings.ReadInt(name); };
    ASSERT_EQ(value("ApplicationPreset2Width"), 500);
    EXPECT_EQ(value("PresetSizesScaled"), 1);

    // As an earlier version left it, at this screen's 96 DPI: the same window.
    rig.settings.values.erase("PresetSizesScaled");
    auto reopen = [&] {
        rig.window.reset();
        rig.window = std::make_unique<Win32MainWindow>(MainWindowDeps{
            GetModuleHandleW(nullptr), SerialProfile(), rig.queue, rig.link, rig.settings});
    };
    reopen();
    RECT r = ScreenRectOf(rig.Main());
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 230);

    const RECT at = ScreenRectOf(rig.Main());
    RECT suggested{at.left, at.top, at.left + 2 * 500, at.top + 2 * 230};
    SendMessageW(rig.Main(), WM_DPICHANGED, MAKEWPARAM(192, 192),
                 reinterpret_cast<LPARAM>(&suggested));
    SendMessageW(rig.Main(), WM_COMMAND, cmdPreset1, 0);  // F1, then F2 again
    SendMessageW(rig.Main(), WM_COMMAND, cmdPreset1 + 1, 0);
    r = ScreenRectOf(rig.Main());
    EXPECT_EQ(r.right - r.left, 2 * 500);
    EXPECT_EQ(r.bottom - r.top, 2 * 230);
    SendMessageW(rig.Main(), WM_COMMAND, cmdDefPreset1 + 1, 0);  // Ctrl+F2: 508 x 216 built in
    r = ScreenRectOf(rig.Main());
    EXPECT_EQ(r.right - r.left, 2 * 508);
    EXPECT_EQ(r.bottom - r.top, 2 * 216);
    SendMessageW(rig.Main(), WM_CLOSE, 0, 0);
    EXPECT_EQ(value("ApplicationPreset2Width"), 508);
    EXPECT_EQ(value("ApplicationPreset2Height"), 216);
    EXPECT_EQ(value("ApplicationPreset1Width"), kMinWindowWidth) << "F1 raised to the least size";
    EXPECT_EQ(value("ApplicationWidth"), 508);
    EXPECT_EQ(value("ApplicationHeight"), 216);
    EXPECT_EQ(value("PresetSizesScaled"), 1);
}

// The desktop at 192 DPI (200 %) for the processes started meanwhile: Wine
// reads it as a process starts. The value it had comes back afterwards.
class DesktopAt192Dpi {
public:
    DesktopAt192Dpi() {
        RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key_, nullptr);
        DWORD size = sizeof saved_;
        had_ = RegQueryValueExW(key_, L"LogPixels", nullptr, nullptr,
                                reinterpret_cast<BYTE*>(&saved_), &size) == ERROR_SUCCESS;
        const DWORD dpi = 192;
        RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi),
                       sizeof dpi);
    }
    ~DesktopAt192Dpi() {
        if (had_)
            RegSetValueExW(key_, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&saved_),
                           sizeof saved_);
        else
            RegDeleteValueW(key_, L"LogPixels");
        RegCloseKey(key_);
    }
    DesktopAt192Dpi(const DesktopAt192Dpi&) = delete;
    DesktopAt192Dpi& operator=(const DesktopAt192Dpi&) = delete;

private:
    HKEY key_ = nullptr;
    DWORD saved_ = 0;
    bool had_ = false;
};

constexpr wchar_t kDpiChild[] = L"LINAMP_TEST_AT_192_DPI";

// On a desktop at 200 %, as a program aware of its screens' densities: the
// windows open at twice the size of their presets, and what is kept is the
// size at 100 %. Run in a process of its own, started on that desktop.
TEST(MainWindow, OnADesktopAtTwoHundredPercentThePresetsAreTwiceTheSize) {
    if (!GetEnvironmentVariableW(kDpiChild, nullptr, 0)) {
        const DesktopAt192Dpi desktop;
        wchar_t self[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring line = L"\"" + std::wstring(self) +
                            L"\" --gtest_filter=MainWindow.OnADesktopAtTwoHundredPercent*";
        SetEnvironmentVariableW(kDpiChild, L"1");
        STARTUPINFOW start{};
        start.cb = sizeof start;
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                                            nullptr, nullptr, &start, &child);
        SetEnvironmentVariableW(kDpiChild, nullptr);
        ASSERT_TRUE(started);
        WaitForSingleObject(child.hProcess, INFINITE);
        DWORD code = 1;
        GetExitCodeProcess(child.hProcess, &code);
        CloseHandle(child.hThread);
        CloseHandle(child.hProcess);
        EXPECT_EQ(code, 0u) << "the test at 192 DPI failed (its output is above)";
        return;
    }
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    ASSERT_EQ(GetDpiForSystem(), 192u);
    Rig rig;
    ASSERT_EQ(GetDpiForWindow(rig.Main()), 192u);
    SendMessageW(rig.Main(), WM_COMMAND, cmdPreset1 + 1, 0);  // F2: 508 x 216 built in
    RECT r = ScreenRectOf(rig.Main());
    EXPECT_EQ(r.right - r.left, 2 * 508);
    EXPECT_EQ(r.bottom - r.top, 2 * 216);
    SendMessageW(rig.Main(), WM_CLOSE, 0, 0);
    auto value = [&](const char* name) { return rig.settings.ReadInt(name); };
    EXPECT_EQ(value("ApplicationPreset2Width"), 508);
    EXPECT_EQ(value("ApplicationPreset2Height"), 216);
    EXPECT_EQ(value("ApplicationWidth"), 508);

    rig.window.reset();
    rig.window = std::make_unique<Win32MainWindow>(MainWindowDeps{
        GetModuleHandleW(nullptr), SerialProfile(), rig.queue, rig.link, rig.settings});
    r = ScreenRectOf(rig.Main());
    EXPECT_EQ(r.right - r.left, 2 * 508) << "the next start";
    EXPECT_EQ(r.bottom - r.top, 2 * 216);
}

// What is wrong with how a dialog shows its texts: a static text its own
// font does not fit, or a control that lies outside the dialog or across the
// edge of a frame it begins in. Empty when all is whole.
std::vector<std::string> TextFaults(HWND dialog) {
    std::vector<std::string> faults;
    RECT client{};
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<RECT> frames;
    std::vector<HWND> statics;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        if (!IsWindowVisible(c)) continue;
        wchar_t cls[32] = {};
        GetClassNameW(c, cls, 32);
        const DWORD type = DWORD(GetWindowLongPtrW(c, GWL_STYLE)) & SS_TYPEMASK;
        const bool isStatic = _wcsicmp(cls, L"Static") == 0;
        if (isStatic && type == SS_ETCHEDFRAME) frames.push_back(ScreenRectOf(c));
        if (isStatic && type <= SS_RIGHT) statics.push_back(c);
        RECT r = ScreenRectOf(c), in{};
        if (!IntersectRect(&in, &r, &client) || !EqualRect(&in, &r))
            faults.push_back("outside the dialog: " + Narrow(cls));
    }
    for (HWND c : statics) {
        wchar_t text[512] = {};
        GetWindowTextW(c, text, 512);
        if (!*text) continue;
        const std::string what = "\"" + Narrow(text) + "\"";
        const RECT at = ScreenRectOf(c);
        for (const RECT& frame : frames) {
            RECT in{};
            const POINT corner{at.left, at.top};
            if (PtInRect(&frame, corner) &&
                (!IntersectRect(&in, &at, &frame) || !EqualRect(&in, &at)))
                faults.push_back("across its frame's edge: " + what);
        }
        RECT room{};
        GetClientRect(c, &room);
        const DWORD style = DWORD(GetWindowLongPtrW(c, GWL_STYLE));
        UINT format = DT_CALCRECT | DT_EXPANDTABS;
        if (style & SS_NOPREFIX) format |= DT_NOPREFIX;
        if (!(style & SS_CENTERIMAGE)) format |= DT_WORDBREAK;  // centred: one line
        RECT need{0, 0, room.right, 0};
        HDC dc = GetDC(c);
        const HGDIOBJ old =
            SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(c, WM_GETFONT, 0, 0)));
        DrawTextW(dc, text, -1, &need, format);
        SelectObject(dc, old);
        ReleaseDC(c, dc);
        if (need.right > room.right || need.bottom > room.bottom)
            faults.push_back("cut: " + what + " needs " + std::to_string(need.right) + "x" +
                             std::to_string(need.bottom) + " in " + std::to_string(room.right) +
                             "x" + std::to_string(room.bottom));
    }
    return faults;
}

// The dialog or box this thread shows next, measured from a timer in its
// modal loop and then closed with `answer`.
struct OpenDialog {
    static inline WPARAM answer = IDCANCEL;
    static inline bool seen = false;
    static inline std::vector<std::string> faults;

    static void Expect(WPARAM closeWith) {
        answer = closeWith;
        seen = false;
        faults.clear();
        SetTimer(nullptr, 0, 20, &OpenDialog::Tick);
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR timer, DWORD) {
        HWND found = nullptr;
        EnumThreadWindows(
            GetCurrentThreadId(),
            [](HWND w, LPARAM out) -> BOOL {
                wchar_t cls[16] = {};
                GetClassNameW(w, cls, 16);
                if (wcscmp(cls, L"#32770") != 0 || !IsWindowVisible(w)) return TRUE;
                *reinterpret_cast<HWND*>(out) = w;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&found));
        if (!found) return;
        KillTimer(nullptr, timer);
        seen = true;
        faults = TextFaults(found);
        PostMessageW(found, WM_COMMAND, answer, 0);
    }
};

// Every box and dialog of the window shows its texts whole, in the fonts
// it draws them with: the OFF question among them.
TEST(MainWindow, BoxesAndDialogsShowTheirTextsWhole) {
    Rig rig;
    ASSERT_TRUE(rig.Online());
    const struct {
        const char* what;
        WPARAM answer;
        std::function<void()> open;
    } cases[] = {
        {"the OFF question", IDNO, [&] { rig.SendKey(rig.Main(), 'F', false, false); }},
        {"an error box", IDOK,
         [&] {
             rig.window->ShowBox(BoxKind::Error, "CAN'T OPEN SERIAL LINK...  #[2031]",
                                 "no COM port is chosen.\nChoose the amplifier's port in the COM "
                                 "port dialog.");
         }},
        {"the COM port dialog", IDCANCEL,
         [&] {
             int port = 256;
             TdlgCom().Choose(GetModuleHandleW(nullptr), rig.Main(), port);
         }},
        {"the About box", IDCANCEL,
         [&] {
             THelpDlg(SerialProfile(),
                      "COM9: a long note on the link that the box must wrap "
                      "inside its frame")
                 .Run(GetModuleHandleW(nullptr), rig.Main());
         }},
        {"the web view dialog, from the View menu", IDCANCEL,
         [&] { SendMessageW(rig.Main(), WM_COMMAND, cmdWebView, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenDialog::Expect(c.answer);
        c.open();
        EXPECT_TRUE(OpenDialog::seen);
        for (const std::string& fault : OpenDialog::faults) ADD_FAILURE() << fault;
    }
    EXPECT_EQ(rig.Written(cmd::Off), 0) << "answered No";
}

}  // namespace
}  // namespace linamp::win32

namespace linamp::win32 {
namespace {

// A dialog narrower than its caption: the window grows until the title bar
// holds the whole caption beside its icon and buttons.
class NarrowDialog : public ModalDialog {
public:
    NarrowDialog() : ModalDialog(L"Linamp_232: a caption much wider than the dialog", 120, 60) {}
    int clientWidth = 0;
    int captionWidth = 0;

private:
    static constexpr UINT kMeasure = WM_APP + 7;
    void Build() override { PostMessageW(hwnd_, kMeasure, 0, 0); }
    bool Message(UINT msg, WPARAM, LPARAM, INT_PTR* result) override {
        if (msg != kMeasure) return false;
        RECT client{};
        GetClientRect(hwnd_, &client);
        clientWidth = client.right;
        NONCLIENTMETRICSW metrics{};
        metrics.cbSize = sizeof metrics;
        SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, Dpi());
        const HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
        wchar_t title[128] = {};
        GetWindowTextW(hwnd_, title, 128);
        captionWidth = TextSize(font, title).cx;
        DeleteObject(font);
        End(IDCANCEL);
        *result = TRUE;
        return true;
    }
};

TEST(ModalDialog, GrowsToHoldItsWholeCaption) {
    NarrowDialog dialog;
    EXPECT_EQ(dialog.Run(GetModuleHandleW(nullptr), nullptr), IDCANCEL);
    ASSERT_GT(dialog.captionWidth, 0);
    EXPECT_GT(dialog.clientWidth, dialog.captionWidth + 3 * GetSystemMetrics(SM_CXSIZE));
}

}  // namespace
}  // namespace linamp::win32
