/*
 * Runs the main window: it creates the frame, menus, status bar and display child, makes the
 * session with its keypads and wait window, and turns window messages into calls on them.
 * Shortcuts pass through PreTranslate and come back, like menu choices, as WM_COMMAND for
 * OnCommand, while other keys go to the session's key tracking. The session answers through the
 * Show and Ask methods, and work from other threads comes in by queue_, drained on a posted
 * message. presets_ and keypads_ work out where windows belong, from the state that State and
 * Place read off the real windows. Closing goes through SaveAndRelease, which stops the session
 * before the settings are saved, and the destructor then takes the objects down in a fixed order.
 */
#include "ui/win32/Win32MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <windowsx.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <exception>
#include <utility>

#include "session/CommandTable.h"
#include "session/StatusPanels.h"
#include "session/WindowPlacement.h"
#include "display/LcdBitmap.h"
#include "keypad/KeyTables.h"
#include "settings/ScreenFit.h"
#include "ui/win32/DisplayAccessible.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/Win32Keypads.h"
#include "ui/win32/Win32Ui.h"
#include "ui/win32/Win32WaitWindow.h"
#include "ui/win32/WinText.h"
#include "ui/web/host/WebViewHost.h"

namespace linamp::win32 {

namespace {

constexpr wchar_t kClass[] = L"TForm1", kDisplayClass[] = L"LinampDisplay";
// Private messages: the hand-off queue's wake-up and a job for later.
constexpr UINT kDrainMessage = WM_APP + 1, kLaterMessage = WM_APP + 2;

// Command numbers follow on from Open's in the order of CommandId, so the offset is the enum
// value. If Open were 100, then 103 would give CommandId(3) and 99 nothing.
std::optional<CommandId> CommandWithNumber(int number) {
    const int index = number - CommandNumber(CommandId::Open);
    if (index < 0 || index >= kCommandCount) return std::nullopt;
    return CommandId(index);
}

// A menu entry's text: the caption, and its shortcut after a tab.
std::wstring MenuText(const CommandEntry& c) {
    std::wstring text = Wide(c.caption);
    if (!c.shortcut.Empty()) text += L"\t" + Wide(ShortcutText(c.shortcut));
    return text;
}

// FVIRTKEY is needed for the Ctrl, Alt and Shift flags to count. Function keys are counted from
// VK_F1, so functionKey 5 gives VK_F1 + 4, which is VK_F5. A letter is used as it stands and must
// be upper case, as virtual-key codes are. An empty shortcut must not come here, and CreateMenus
// leaves those out.
ACCEL AcceleratorOf(const CommandEntry& c) {
    const Shortcut& k = c.shortcut;
    BYTE flags = FVIRTKEY;
    if (k.ctrl) flags |= FCONTROL;
    if (k.alt) flags |= FALT;
    if (k.shift) flags |= FSHIFT;
    const WORD key = k.letter ? WORD(k.letter) : WORD(VK_F1 + k.functionKey - 1);
    return {flags, key, WORD(CommandNumber(c.id))};
}

FrameRect FrameOf(const RECT& r) {
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

std::vector<ScreenArea> Screens() {
    std::vector<ScreenArea> areas;
    for (const RECT& r : WorkAreas())
        areas.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    return areas;
}

// Nothing may unwind through the system's frames: a surprise is said in a
// box and the window goes on in the state the session keeps.
template <class Handle>
LRESULT Guarded(HWND hwnd, std::string_view program, Handle&& handle) {
    // A message that ended in an exception counts as handled, with 0, and is not passed to
    // DefWindowProcW. The box runs a message loop of its own, so the window procedure can be
    // entered again while it is up.
    try {
        return handle();
    } catch (const std::exception& e) {
        MessageBoxW(hwnd, Wide(e.what()).c_str(), Wide(program).c_str(), MB_OK | MB_ICONERROR);
    } catch (...) {
        MessageBoxW(hwnd, L"An unexpected error occurred.", Wide(program).c_str(),
                    MB_OK | MB_ICONERROR);
    }
    return 0;
}

}  // namespace

// The order of building follows what needs what: the classes and menus, the window, its children,
// the session, then the placement objects and the keypads that use the session's model.
Win32MainWindow::Win32MainWindow(const MainWindowDeps& deps)
    : instance_(deps.instance),
      profile_(deps.profile),
      queue_(deps.queue),
      link_(deps.link),
      commands_(CommandTable(deps.profile)),
      statusPanels_(StatusPanels(deps.profile)) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    // These two icons belong to this object and are destroyed with it. The class below gets shared
    // ones from ClassIcon, because it may still be registered when the object is gone.
    iconBig_ = ProgramIcon(instance_, GetSystemMetrics(SM_CXICON));
    iconSmall_ = ProgramIcon(instance_, GetSystemMetrics(SM_CXSMICON));
    // Registering a class name twice fails, so a later window object in the same process finds the
    // first registration and uses it.
    if (!GetClassInfoExW(instance_, kClass, &wc)) {
        wc.style = CS_DBLCLKS;
        wc.lpfnWndProc = &Win32MainWindow::Proc;
        wc.hInstance = instance_;
        wc.hIcon = ClassIcon(instance_, GetSystemMetrics(SM_CXICON));
        wc.hIconSm = ClassIcon(instance_, GetSystemMetrics(SM_CXSMICON));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.hbrBackground = nullptr;  // the paint covers everything
        wc.lpszClassName = kClass;
        RegisterClassExW(&wc);
    }
    WNDCLASSEXW display{};
    display.cbSize = sizeof display;
    if (!GetClassInfoExW(instance_, kDisplayClass, &display)) {
        display.style = CS_HREDRAW | CS_VREDRAW;  // the image stretches to every size
        display.lpfnWndProc = &Win32MainWindow::DisplayProc;
        display.hInstance = instance_;
        display.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        display.lpszClassName = kDisplayClass;
        RegisterClassExW(&display);
    }
    // The request names of the instance guard, kept in the window.
    connectNowMessage_ = RegisterWindowMessageW(Wide(profile_.connectNowMessage).c_str());
    bringForwardMessage_ = RegisterWindowMessageW(Wide(profile_.bringForwardMessage).c_str());
    // A profile without this name leaves the id unset, and RunConnectionDialog then opens the
    // dialog directly.
    if (!profile_.configDialogMessage.empty())
        configDialogMessage_ = RegisterWindowMessageW(Wide(profile_.configDialogMessage).c_str());

    // The menus come first because CreateWindowExW takes menu_. The window then owns that menu and
    // destroys it, which is why the destructor destroys only popup_.
    CreateMenus();
    // Passing this lets Owner bind the object at WM_NCCREATE, before the call returns. Messages
    // can arrive from here on while many members are still null, hence the null tests in the
    // handlers. The size is provisional; SetPlace sets the real one below.
    hwnd_ = CreateWindowExW(0, kClass, Wide(profile_.mainCaption).c_str(),
                            WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 400, 200, nullptr, menu_,
                            instance_, this);
    if (!hwnd_) throw std::runtime_error("The main window could not be created.");
    // A later start runs without elevation when this one runs elevated: its
    // request must still come through.
    ChangeWindowMessageFilterEx(hwnd_, bringForwardMessage_, MSGFLT_ALLOW, nullptr);
    SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(iconBig_));
    SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(iconSmall_));
    dpi_ = GetDpiForWindow(hwnd_);
    // GetDpiForWindow gives 0 when it fails, and a density of 0 would scale every length to
    // nothing.
    if (dpi_ == 0) dpi_ = USER_DEFAULT_SCREEN_DPI;
    CreateStatusBar();
    // Its own window gives the display its own object for a screen reader.
    const auto text = [this] { return DisplayTextNow(); };
    displaySource_ = std::make_shared<DisplayTextSource>(DisplayTextSource{text});
    display_ = CreateWindowExW(0, kDisplayClass, nullptr, WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd_,
                               nullptr, instance_, this);
    if (!display_) throw std::runtime_error("The main window could not be created.");
    announcer_ = std::make_unique<DisplayAnnouncer>(display_, text);
    PlaceDisplay();
    tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, hwnd_,
                               nullptr, instance_, nullptr);
    // The hint is the display area's. Its pop-up menu and wheel reach the
    // main window by the default handling of a child.
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // TTF_IDISHWND says that uId is a window handle, and TTF_SUBCLASS lets the tooltip watch that
    // window's mouse messages by itself.
    tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(display_);
    tool.lpszText = const_cast<wchar_t*>(L"");
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));

    // The hand-off queue wakes the message loop from any thread.
    HWND window = hwnd_;
    // Posting is allowed from any thread and does not wait. The handle is captured by value, so a
    // worker reads no member of this object.
    queue_.SetWaker([window] { PostMessageW(window, kDrainMessage, 0, 0); });

    // FormCreate: the session loads the settings and shows the offline display.
    session_ = std::make_unique<TerminalSession>(
        SessionDeps{profile_, queue_, link_, deps.settings, *this});
    // Settings exist only once the session is made, so the placement objects and the window's real
    // position come after it. Any call the session's constructor makes back into this window still
    // finds session_ null.
    SettingsValues& settings = session_->EditSettings();
    // SetWindowPos sizes a window frame included: no frame is left out.
    presets_ = std::make_unique<PresetPlacement>(settings, FrameMargins{}, FrameMargins{},
                                                 PresetSize{MinHeight(), MinWidth()});
    presets_->SetDpi(int(dpi_));
    keypads_ = std::make_unique<KeypadPlacement>(settings);
    // The window is placed before the preset is selected, so that Select is given the size the
    // window really has.
    SetPlace(presets_->Start(Screens()));
    SelectPreset(settings.currentPreset);

    // The other windows, in creation order.
    // A keypad closed by its own close box is the keypad action's hiding.
    auto hooks = [this](Pad which) {
        return KeypadHooks{[this](FrontKey k) { return session_->KeyEnabled(k); },
                           [this](FrontKey k) { session_->ExecuteKey(k); },
                           [this, which] {
                               keypads_->Hidden(which);
                               UpdateMenuChecks();
                           },
                           &session_->Keys()};
    };
    keyForm_ = std::make_unique<Win32Keypad>(instance_, hwnd_, Pad::Full, session_->Keypad(),
                                             profile_, hooks(Pad::Full));
    waitForm_ = std::make_unique<TWaitForm>(instance_, hwnd_, profile_,
                                            [this] { session_->AbortConnect(); });
    jKeypad_ = std::make_unique<Win32Keypad>(instance_, hwnd_, Pad::Basic, session_->Keypad(),
                                             profile_, hooks(Pad::Basic));
    PlaceKeypadsAtStart();
    // Brings the menus and keypads into line with the session now that all the windows exist; an
    // earlier call would have found the keypads still null.
    ShowActions(session_->Actions(), session_->Frozen());
    ShowKeypads();
    UpdateCopyText();
    StartWebView();
}

Win32MainWindow::~Win32MainWindow() {
    // The keypads draw from the session's model: they go first. Every thread
    // ends with the session, while the window it reports to still stands.
    keyForm_.reset();
    jKeypad_.reset();
    web_.reset();
    session_.reset();
    // A reader may hold the display's object longer: it reads nothing more.
    displaySource_->text = nullptr;
    announcer_.reset();
    waitForm_.reset();
    // The waker goes before the window does, so that a later hand-off does not post to a dead
    // handle.
    queue_.SetWaker({});
    later_.clear();
    if (hwnd_) {
        // With the user data cleared, Proc leaves the messages sent by DestroyWindow to
        // DefWindowProcW. Handle does not run on a half-destroyed object, and its WM_DESTROY case
        // posts no WM_QUIT from here.
        SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
    if (popup_) DestroyMenu(popup_);
    if (accelerators_) DestroyAcceleratorTable(accelerators_);
    if (statusFont_) DeleteObject(statusFont_);
    DestroyIcon(iconBig_);
    DestroyIcon(iconSmall_);
}

// ---- building -----------------------------------------------------------------

void Win32MainWindow::CreateMenus() {
    // An empty optional stands for a separator. InsertMenuItemW copies the text, so the local
    // string may go after each turn. MFT_RADIOCHECK changes only the look of the mark that
    // UpdateMenuChecks sets later.
    auto fill = [&](HMENU menu, MenuId id) {
        for (const std::optional<CommandId>& c : MenuEntries(commands_, id)) {
            if (!c) {
                AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
                continue;
            }
            const CommandEntry& command = CommandOf(commands_, *c);
            const std::wstring text = MenuText(command);
            MENUITEMINFOW item{};
            item.cbSize = sizeof item;
            item.fMask = MIIM_ID | MIIM_STRING | MIIM_FTYPE;
            item.fType = MFT_STRING;
            if (command.check == Check::Radio) item.fType |= MFT_RADIOCHECK;
            item.wID = UINT(CommandNumber(*c));
            item.dwTypeData = const_cast<wchar_t*>(text.c_str());
            InsertMenuItemW(menu, GetMenuItemCount(menu), TRUE, &item);
        }
    };
    menu_ = CreateMenu();
    // Once appended, a submenu belongs to the bar and is destroyed along with it, so its handle is
    // not kept.
    for (const MenuId id : kMenuBar) {
        HMENU sub = CreatePopupMenu();
        fill(sub, id);
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), Wide(MenuTitle(id)).c_str());
    }
    popup_ = CreatePopupMenu();
    fill(popup_, MenuId::Popup);

    // An accelerator carries the same number as its menu entry, so both arrive as the same
    // WM_COMMAND id.
    std::vector<ACCEL> keys;
    for (const CommandEntry& c : commands_)
        if (!c.shortcut.Empty()) keys.push_back(AcceleratorOf(c));
    accelerators_ = CreateAcceleratorTableW(keys.data(), int(keys.size()));
}

void Win32MainWindow::CreateStatusBar() {
    statusBar_ = CreateWindowExW(0, STATUSCLASSNAMEW, nullptr, WS_CHILD | WS_VISIBLE | SBT_TOOLTIPS,
                                 0, 0, 0, 0, hwnd_, nullptr, instance_, nullptr);
    // The font goes in before the layout, because the bar's height depends on it.
    ChooseStatusFont();
    LayoutStatusBar();
}

// Runs at creation and again whenever the density changes. StatusFontSize does the search, and the
// callback given to it measures one text at one size against its panel.
void Win32MainWindow::ChooseStatusFont() {
    // The bar's font is the largest, up to the system's, that fits every
    // panel's widest text whole.
    const std::vector<StatusPanel>& panels = statusPanels_;
    // Only the description of the system font is wanted: its size is the upper limit and its face
    // is kept.
    HFONT system = MessageFont(dpi_);
    LOGFONTW look{};
    GetObjectW(system, sizeof look, &look);
    DeleteObject(system);
    LOGFONTW candidate = look;
    HFONT font = nullptr;
    // Keeps one trial font at a time: the same size returns the font at hand, another size deletes
    // it and makes a new one. A negative lfHeight asks for a character height, so 12 pixels are
    // stored as -12.
    auto fontOf = [&](int px) {
        if (font && candidate.lfHeight == -px) return font;
        if (font) DeleteObject(font);
        candidate.lfHeight = -px;
        return font = CreateFontIndirectW(&candidate);
    };
    // abs takes off the minus sign of lfHeight. The 8 units are room kept free in the panel: at 96
    // dpi a panel 100 wide accepts a text of up to 92 pixels.
    const int px = StatusFontSize(panels, std::abs(int(look.lfHeight)),
                                  [&](int size, const std::string& text, int width) {
                                      return TextSize(fontOf(size), Wide(text)).cx <=
                                             Scaled(width - 8, dpi_);
                                  });
    // The search may have ended on another size. This call gives the chosen one and leaves no
    // other trial font behind.
    HFONT chosen = fontOf(px);
    if (statusFont_) DeleteObject(statusFont_);
    statusFont_ = chosen;
    SendMessageW(statusBar_, WM_SETFONT, reinterpret_cast<WPARAM>(statusFont_), TRUE);
    SendMessageW(statusBar_, SB_SETMINHEIGHT, WPARAM(Scaled(kStatusBarHeight - 2, dpi_)), 0);
    // SB_SETPARTS wants right edges and not widths: scaled widths of 60, 50 and 80 become 60, 110
    // and 190.
    int edges[kStatusPanelCount], x = 0;
    for (int i = 0; i < kStatusPanelCount; ++i) {
        x += Scaled(panels[std::size_t(i)].width, dpi_);
        edges[i] = x;
    }
    SendMessageW(statusBar_, SB_SETPARTS, kStatusPanelCount, reinterpret_cast<LPARAM>(edges));
}

// ---- the window procedure -----------------------------------------------------

// The window object behind hwnd, taken from its creation parameters at
// WM_NCCREATE; null for the few messages that come before.
Win32MainWindow* Win32MainWindow::Owner(HWND hwnd, UINT msg, LPARAM lParam,
                                        HWND Win32MainWindow::*slot) {
    // slot names the member that receives the handle, which lets both window procedures share this
    // function. The member is set here because handlers use hwnd_ or display_ while
    // CreateWindowExW has yet to return.
    if (msg == WM_NCCREATE) {
        auto* self =
            static_cast<Win32MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->*slot = hwnd;
    }
    return reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK Win32MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Win32MainWindow* self = Owner(hwnd, msg, lParam, &Win32MainWindow::hwnd_);
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return Guarded(hwnd, self->profile_.programName,
                   [&] { return self->Handle(msg, wParam, lParam); });
}

LRESULT CALLBACK Win32MainWindow::DisplayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Win32MainWindow* self = Owner(hwnd, msg, lParam, &Win32MainWindow::display_);
    if (!self) return DefWindowProcW(hwnd, msg, wParam, lParam);
    return Guarded(hwnd, self->profile_.programName,
                   [&] { return self->HandleDisplay(msg, wParam, lParam); });
}

LRESULT Win32MainWindow::HandleDisplay(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_ERASEBKGND:
            // PaintDisplay covers the whole client area, so erasing it first would only make it
            // flicker.
            return 1;
        case WM_PAINT:
            PaintDisplay();
            return 0;
        case WM_TIMER:
            // Another timer's id, or a tick that comes while announcer_ is null, goes to the
            // default handling.
            if (wParam != DisplayAnnouncer::kTimerId || !announcer_) break;
            announcer_->Expired();
            return 0;
        case WM_GETOBJECT:
            // A result of 0 leaves the request to DefWindowProcW, which supplies the standard
            // objects.
            if (const LRESULT object =
                    AnswerDisplayObject(display_, wParam, lParam, displaySource_))
                return object;
            break;
    }
    return DefWindowProcW(display_, msg, wParam, lParam);
}

// Answers the requests that arrive as registered messages; true makes Handle return 1. The test
// for 0 comes first because an id that was left unset, or whose registration failed, must match
// nothing.
bool Win32MainWindow::AppMessageHook(UINT msg) {
    if (msg == 0) return false;
    if (msg == connectNowMessage_) {
        actOpenExecute();  // whatever the state of the Connect action
        return true;
    }
    if (msg == configDialogMessage_) {
        actConfigureConnectionExecute();
        return true;
    }
    if (msg == bringForwardMessage_) {
        BringForward();
        return true;
    }
    return false;
}

LRESULT Win32MainWindow::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    // RegisterWindowMessageW gives ids from 0xC000 up, so ordinary messages skip the comparisons.
    if (msg >= 0xC000 && AppMessageHook(msg)) return 1;
    switch (msg) {
        case kDrainMessage:
            queue_.Drain();
            return 0;
        case kLaterMessage:
            // One job runs for each message posted, in the order they were added. It is taken off
            // the list first, because a job may open a box whose message loop brings the next
            // kLaterMessage here. Without a session the job is dropped.
            if (!later_.empty()) {
                std::function<void()> job = std::move(later_.front());
                later_.pop_front();
                if (session_) job();
            }
            return 0;
        case WM_COMMAND:
            // An lParam of 0 rules out messages from controls. The high word is 0 for a menu
            // choice, which goes straight through, and 1 for a shortcut, which RunsOnAccelerator
            // may hold back while the key repeats.
            if (lParam == 0 && (HIWORD(wParam) != 1 || RunsOnAccelerator(LOWORD(wParam))))
                OnCommand(LOWORD(wParam));
            return 0;
        case WM_INITMENUPOPUP:
            UpdateMenuChecks();
            return 0;
        case WM_CONTEXTMENU: {
            // These macros keep the sign. On a screen to the left of the main one x can be -200,
            // which LOWORD would read as 65336.
            POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Both values are -1 when the menu was asked for from the keyboard; it then opens in
            // the middle of the display.
            if (at.x == -1 && at.y == -1) {
                RECT r = DisplayArea();
                at = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                ClientToScreen(hwnd_, &at);
            }
            UpdateMenuChecks();
            UpdateCopyText();
            TrackPopupMenu(popup_, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd_, nullptr);
            return 0;
        }
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_SIZE:
            // The bar is laid out before the display is placed, because DisplayArea takes the
            // bar's height off.
            LayoutStatusBar();
            PlaceDisplay();
            InvalidateRect(hwnd_, nullptr, FALSE);  // FormResize: the paint stretches anew
            // presets_ is made after the session, so this test also guards UpdateSizePanels, which
            // reads the session's settings. A minimised window has no display size worth
            // recording.
            if (presets_ && wParam != SIZE_MINIMIZED) {
                presets_->Resized(State());
                UpdateSizePanels();
            }
            return 0;
        case WM_SYSCOLORCHANGE:
        case WM_THEMECHANGED:
            // Drawn anew in the colours chosen; the status bar is told as a
            // top-level window's common controls must be.
            if (statusBar_) SendMessageW(statusBar_, msg, wParam, lParam);
            RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
            return 0;
        case WM_GETMINMAXINFO: {
            auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // Width comes first here, while PresetSize is filled with the height first.
            info->ptMinTrackSize = {MinWidth(), MinHeight()};
            return 0;
        }
        case WM_DPICHANGED: {
            // Set before anything else, because the least size, the font and the bevels are all
            // scaled by dpi_.
            dpi_ = HIWORD(wParam);
            // The presets keep their sizes, shown at this density from now on.
            if (presets_) {
                // DpiChanging comes before SetWindowPos and Applied after it. That call sends
                // WM_SIZE, so Resized runs between the two, with the new density already known.
                presets_->SetLeast({MinHeight(), MinWidth()});
                presets_->DpiChanging(int(dpi_));
            }
            ChooseStatusFont();
            // The rectangle Windows suggests for the new density, which keeps the window under the
            // pointer while it is dragged between screens.
            const RECT* r = reinterpret_cast<const RECT*>(lParam);
            SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
            if (presets_) presets_->Applied(State());
            UpdateSizePanels();
            return 0;
        }
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            // GetKeyState goes by the messages taken from the queue so far, so this is Ctrl as it
            // was when the key was struck, even if the message is handled late. A negative value
            // means the key is down.
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            const int key = int(wParam);
            // The copy's shortcut, here only when no accelerator took it: still no C-.
            if (IsCopyTextChord(key, ctrl, GetKeyState(VK_SHIFT) < 0)) return 0;
            session_->Keys().Pressed(KeyWindow::Main, {key, ctrl, 0, false});
            if (msg == WM_SYSKEYDOWN) break;  // Alt and F10 still open the menu bar
            return 0;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            // Latches and the OFF question act once per physical press; a
            // key whose key-down a shortcut took is no key of its own.
            const bool ctrl = GetKeyState(VK_CONTROL) < 0;
            session_->Keys().Released(KeyWindow::Main, {int(wParam), ctrl, 0, false});
            if (msg == WM_SYSKEYUP) break;
            return 0;
        }
        case WM_CHAR:
            // Ctrl makes letters control characters, which type nothing here.
            session_->Typed(char32_t(wParam));
            return 0;
        case WM_ACTIVATE:
            // Keys held now are let go in another window: their key-ups never come.
            if (LOWORD(wParam) == WA_INACTIVE) session_->Keys().Lost(KeyWindow::Main);
            break;
        case WM_CLOSE:
            // Returning 0 without DefWindowProcW leaves the decision to OnClose: if it refuses,
            // the window stays open.
            OnClose();
            return 0;
        case WM_QUERYENDSESSION:
            // Only the question is answered here and nothing is closed, since another program may
            // still refuse. WM_ENDSESSION follows, and its wParam says whether the Windows session
            // really ends.
            return MayEndSession() ? TRUE : FALSE;
        case WM_ENDSESSION:
            if (wParam) EndSession();
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd_, msg, wParam, lParam);
}

// To be called before a message is dispatched; true means it is used up and must go no further.
bool Win32MainWindow::PreTranslate(MSG& msg) {
    if (!hwnd_) return false;
    // Keyboard messages go to the control with the focus, so the top-level window above it is
    // compared.
    HWND root = msg.hwnd ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    const bool keypad =
        (keyForm_ && root == keyForm_->Window()) || (jKeypad_ && root == jKeypad_->Window());
    // The window's shortcuts work in the keypads too, and win over any key
    // handler; the keypads' other keys reach their own handlers by dispatch.
    // A held key's repeats come with the key's previous state set.
    heldKeyRepeat_ = (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) &&
                     (msg.lParam & (LPARAM(1) << 30)) != 0;
    // hwnd_ is the target even when a keypad has the focus. TranslateAcceleratorW sends WM_COMMAND
    // and waits for it, so RunsOnAccelerator reads heldKeyRepeat_ while this call is still
    // running.
    const bool taken =
        (root == hwnd_ || keypad) && TranslateAcceleratorW(hwnd_, accelerators_, &msg);
    // The flag describes this one message and must not hold back a command that comes later.
    heldKeyRepeat_ = false;
    if (taken) return true;
    // Gives the wait window the dialog keys such as Tab and Enter. IsDialogMessageW dispatches the
    // message itself, so it must not be dispatched again.
    if (waitForm_ && root == waitForm_->Window() && IsDialogMessageW(root, &msg)) return true;
    return false;
}

// A number that belongs to no command is let through, and OnCommand then ignores it if it knows
// none. For the others the command's own entry decides whether a repeat may run it.
bool Win32MainWindow::RunsOnAccelerator(int id) const {
    const std::optional<CommandId> command = CommandWithNumber(id);
    return !command || RunsOnKey(CommandOf(commands_, *command), heldKeyRepeat_);
}

void Win32MainWindow::OnCommand(int id) {
    // Read afresh for each command, because the actions may have changed since the menu was drawn.
    const ActionStates a = session_->Actions();
    // Preset commands are numbered in a row, so the id yields the preset: cmdPreset1 + 2 recalls
    // preset 3. The built-in sizes work the same way from cmdDefPreset1.
    if (id >= cmdPreset1 && id < cmdPreset1 + kPresetCount)
        return RecallPreset(id - cmdPreset1 + 1);
    if (id >= cmdDefPreset1 && id < cmdDefPreset1 + kPresetCount)
        return ApplyDefaultSize(id - cmdDefPreset1 + 1);
    switch (id) {
        case cmdOpen:
            if (a.open) actOpenExecute();
            break;
        case cmdClose:
            session_->Disconnect();
            break;
        case cmdConfigure:
            if (a.configure) actConfigureConnectionExecute();
            break;
        case cmdLoadUpdate:
            session_->LoadUpdate();
            break;
        case cmdExit:
            // Posted, so that closing starts after this command has returned and takes the same
            // path as the close box.
            if (a.exit) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            break;
        case cmdFreeze:
            if (a.freeze) session_->SetFrozen(!session_->Frozen());
            break;
        case cmdSave:
            session_->SaveStillImage();
            break;
        case cmdKeypad:
            if (a.keypad) actKeypadExecute();
            break;
        case cmdJKeypad:
            if (a.jkeypad) actJKeypadExecute();
            break;
        case cmdHome:
            actHomeExecute();
            break;
        case cmdPark:
            actParkExecute();
            break;
        case cmdRecallKeypad:
            session_->RecallKeypad();
            break;
        case cmdAbout:
            About1Click();
            break;
        case cmdKeysHelp:
            KeysHelp1Click();
            break;
        case cmdWebView:
            actWebViewExecute();
            break;
        case cmdCopyText:
            CopyDisplayText();
            break;
        default:
            break;
    }
}

// ---- what the session shows ------------------------------------------------------

void Win32MainWindow::ShowActions(const ActionStates& a, bool) {
    // Where EnabledIn gives no value the entry keeps the state it has. Both menus use the same
    // numbers, so one id serves for each.
    for (int i = 0; i < kCommandCount; ++i)
        if (const std::optional<bool> on = EnabledIn(a, CommandId(i)))
            for (HMENU menu : {menu_, popup_})
                EnableMenuItem(menu, UINT(CommandNumber(CommandId(i))),
                               MF_BYCOMMAND | (*on ? MF_ENABLED : MF_GRAYED));
    // The close box is Exit's.
    EnableMenuItem(GetSystemMenu(hwnd_, FALSE), SC_CLOSE,
                   MF_BYCOMMAND | (a.exit ? MF_ENABLED : MF_GRAYED));
    // EnableMenuItem changes the state but does not redraw a menu bar that is already on the
    // screen.
    DrawMenuBar(hwnd_);
    ShowKeypads();  // the buttons follow their actions
}

void Win32MainWindow::ShowDisplay(const LcdBitmap&) {
    // At once, inside the hand-off: every image the session draws reaches
    // the screen, and the worker that drew it waits until it has.
    InvalidateRect(display_, nullptr, FALSE);
    // Sends WM_PAINT straight to the display, where the invalid area alone would wait until the
    // message queue is empty.
    UpdateWindow(display_);
    if (!session_) return;  // the session is being made
    UpdateCopyText();
    announcer_->Changed();
}

void Win32MainWindow::ShowPanels(const SessionPanels& panels) {
    // Panels 0 and 4 are written here; UpdateSizePanels writes 1, 2, 3 and 5.
    SetPanel(0, panels.state);
    SetPanel(4, panels.device);
    if (session_) announcer_->Changed();  // panel 0's text is the display's note
}

// Empty until the session is made and again once closing has begun, the same condition under which
// PaintDisplay shows no image.
std::string Win32MainWindow::DisplayTextNow() const {
    return session_ && !closed_ ? session_->DisplayText() : std::string();
}

void Win32MainWindow::UpdateCopyText() {
    const bool drawn = session_ && session_->FrameDrawn();
    EnableMenuItem(popup_, cmdCopyText, MF_BYCOMMAND | (drawn ? MF_ENABLED : MF_GRAYED));
}

// Fills a block of memory and hands it to the clipboard. A failure at any step after the text is
// made ends at the error box, and the block is freed here only if the clipboard did not take it.
void Win32MainWindow::CopyDisplayText() {
    if (!session_->FrameDrawn()) return;
    const std::wstring text = Wide(session_->DisplayText());
    // The closing zero counts, as CF_UNICODETEXT needs it: 10 characters take (10 + 1) * 2 = 22
    // bytes.
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // The clipboard accepts only movable memory, which has to be locked to get an address for the
    // copy.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* at = memory ? GlobalLock(memory) : nullptr;
    if (at) {
        std::memcpy(at, text.c_str(), bytes);
        GlobalUnlock(memory);
    }
    bool copied = false;
    if (at && OpenClipboard(hwnd_)) {
        // Once set, the memory is the clipboard's.
        copied = EmptyClipboard() && SetClipboardData(CF_UNICODETEXT, memory);
        CloseClipboard();
    }
    if (copied) return;
    if (memory) GlobalFree(memory);
    ShowBox(BoxKind::Error, "The display text could not be put on the clipboard.",
            "Another program may be holding the clipboard. Try again.");
}

void Win32MainWindow::SetPanel(int panel, const std::string& text) {
    const std::wstring wide = Wide(text);
    // A leading tab makes the status bar centre the text. The tip gets the text without it, and
    // PanelText takes it off again.
    const std::wstring shown = statusPanels_.at(std::size_t(panel)).centred ? L"\t" + wide : wide;
    SendMessageW(statusBar_, SB_SETTEXTW, WPARAM(panel), reinterpret_cast<LPARAM>(shown.c_str()));
    // A text cut by its panel is shown whole as the panel's tip.
    SendMessageW(statusBar_, SB_SETTIPTEXTW, WPARAM(panel), reinterpret_cast<LPARAM>(wide.c_str()));
}

std::wstring Win32MainWindow::PanelText(int panel) const {
    // The high word of the answer holds the drawing style, so only the low word is the length. The
    // buffer has one character more for the closing zero, which the resize then cuts off.
    const int length = LOWORD(SendMessageW(statusBar_, SB_GETTEXTLENGTHW, WPARAM(panel), 0));
    std::wstring text(std::size_t(length) + 1, L'\0');
    SendMessageW(statusBar_, SB_GETTEXTW, WPARAM(panel), reinterpret_cast<LPARAM>(text.data()));
    text.resize(std::size_t(length));
    if (!text.empty() && text.front() == L'\t') text.erase(0, 1);
    return text;
}

void Win32MainWindow::ShowKeypads() {
    // Gone first when the window goes: the session's last hand-offs may still come.
    if (keyForm_) keyForm_->Redraw();
    if (jKeypad_) jKeypad_->Redraw();
}

void Win32MainWindow::RequestAttention() {
    // Windows would flash the button of the window in front too.
    if (!hwnd_ || (GetForegroundWindow() == hwnd_ && !IsIconic(hwnd_))) return;
    FLASHWINFO flash{};
    flash.cbSize = sizeof flash;
    flash.hwnd = hwnd_;
    flash.dwFlags = FLASHW_ALL | FLASHW_TIMERNOFG;  // until the operator comes to it
    FlashWindowEx(&flash);
}

void Win32MainWindow::ShowWait(const WaitState& wait) {
    if (waitForm_) waitForm_->Show(wait);
}

// Returns when the box is answered. Until then the box's loop still delivers this window's
// messages, so queued hand-offs and later jobs can run in the meantime.
void Win32MainWindow::ShowBox(BoxKind kind, const std::string& text,
                              const std::string& informative) {
    std::wstring body = Wide(text);
    if (!informative.empty()) body += L"\n\n" + Wide(informative);
    MessageBoxW(hwnd_, body.c_str(), Wide(profile_.programName).c_str(),
                MB_OK | (kind == BoxKind::Error ? MB_ICONERROR : MB_ICONINFORMATION));
}

// No is the default button, so an Enter struck without reading declines.
bool Win32MainWindow::AskYesNo(const std::string& text) {
    return MessageBoxW(hwnd_, Wide(text).c_str(), Wide(profile_.programName).c_str(),
                       MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) == IDYES;
}

std::string Win32MainWindow::AskOpenFile(const std::string& title, const std::string& filter) {
    const std::wstring wideTitle = Wide(title), wideFilter = DialogFilter(filter);
    // nMaxFile counts characters, closing zero included: 260 * 4 = 1040. A path too long for it
    // makes the call fail, and the caller gets the same empty string as after Cancel. c_str() cuts
    // the name at its first zero.
    std::wstring name(MAX_PATH * 4, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = wideFilter.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = DWORD(name.size());
    ofn.lpstrTitle = wideTitle.c_str();
    ofn.Flags =
        OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
    if (!GetOpenFileNameW(&ofn)) return {};
    return Narrow(name.c_str());
}

std::string Win32MainWindow::AskSaveFile(const std::string& title, const std::string& filter,
                                         const std::string& defaultSuffix) {
    // ofn holds only pointers, so these strings are named locals that last until the dialog has
    // returned.
    const std::wstring wideTitle = Wide(title), wideFilter = DialogFilter(filter),
                       suffix = Wide(defaultSuffix);
    std::wstring name(MAX_PATH * 4, L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = hwnd_;
    ofn.lpstrFilter = wideFilter.c_str();
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = DWORD(name.size());
    ofn.lpstrTitle = wideTitle.c_str();
    // Windows adds this when the name is typed without an extension.
    ofn.lpstrDefExt = suffix.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY |
                OFN_ENABLESIZING;
    if (!GetSaveFileNameW(&ofn)) return {};
    return Narrow(name.c_str());
}

void Win32MainWindow::RunConnectionDialog() {
    // Through the program's own request, as after every link error box.
    if (configDialogMessage_)
        PostMessageW(hwnd_, configDialogMessage_, 0, 0);
    else
        actConfigureConnectionExecute();
}

// Posted, because closing stops the session and destroys the window; the caller's code returns
// before that begins.
void Win32MainWindow::CloseNow() {
    PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

// Puts exactly one message in the queue for each job, which is what Handle counts on. later_ has
// no lock, so call this on the window's own thread.
void Win32MainWindow::Later(std::function<void()> job) {
    later_.push_back(std::move(job));
    PostMessageW(hwnd_, kLaterMessage, 0, 0);
}

// ---- painting and the status bar ---------------------------------------------------

RECT Win32MainWindow::DisplayArea() const {
    RECT c{}, bar{};
    GetClientRect(hwnd_, &c);
    // bar stays all zero when there is no visible status bar, and then takes nothing off. Only its
    // height is used, so screen coordinates do no harm.
    if (statusBar_ && IsWindowVisible(statusBar_)) GetWindowRect(statusBar_, &bar);
    const int bevel = Scaled(kBevelWidth, dpi_);
    // With a client of 400 x 200, a bevel of 4 and a bar 20 high, the area runs from 4, 4 to 396,
    // 180.
    RECT r{bevel, bevel, c.right - bevel, c.bottom - (bar.bottom - bar.top)};
    // In a very small window the subtraction can cross over; the area is then empty and never has
    // a negative size.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Draws only the face and the bevels. WS_CLIPCHILDREN keeps the fill off the display and the
// status bar, which paint themselves.
void Win32MainWindow::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    RECT c;
    GetClientRect(hwnd_, &c);
    const RECT area = DisplayArea();
    const int bevel = Scaled(kBevelWidth, dpi_);
    // TopPanel across the top, LeftPanel and RightPanel beside the display.
    FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
    RECT top{0, 0, c.right, bevel}, left{0, bevel, bevel, area.bottom},
        right{c.right - bevel, bevel, c.right, area.bottom};
    DrawEdge(dc, &top, BDR_SUNKENOUTER, BF_RECT);
    DrawEdge(dc, &left, BDR_SUNKENINNER, BF_RECT);
    DrawEdge(dc, &right, BDR_SUNKENINNER, BF_RECT);
    EndPaint(hwnd_, &ps);
}

void Win32MainWindow::PlaceDisplay() {
    if (!display_) return;
    const RECT a = DisplayArea();
    SetWindowPos(display_, nullptr, a.left, a.top, a.right - a.left, a.bottom - a.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// BeginPaint and EndPaint run on each path, an empty area included: a region left invalid would
// bring WM_PAINT again without end.
void Win32MainWindow::PaintDisplay() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(display_, &ps);
    RECT area;
    GetClientRect(display_, &area);
    if (!session_ || closed_) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    } else if (area.right > area.left && area.bottom > area.top) {
        // The whole image into the whole area, without smoothing: every
        // screen pixel takes the colour of one image pixel.
        const LcdBitmap& bitmap = session_->Display();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = LcdBitmap::Width;
        info.bmiHeader.biHeight = -LcdBitmap::Height;  // rows top first, as the image keeps them
        info.bmiHeader.biPlanes = 1;
        // Windows reads such a bitmap as blue, green and red bytes with each row padded to a
        // multiple of 4 bytes, so Bits() must keep that form.
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        // COLORONCOLOR drops or repeats pixels without mixing them. HALFTONE is kept for screens
        // of 8 bits a pixel or fewer, where it imitates missing colours.
        SetStretchBltMode(dc, GetDeviceCaps(dc, BITSPIXEL) > 8 ? COLORONCOLOR : HALFTONE);
        StretchDIBits(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, 0, 0,
                      LcdBitmap::Width, LcdBitmap::Height, bitmap.Bits(), &info, DIB_RGB_COLORS,
                      SRCCOPY);
    }
    EndPaint(display_, &ps);
}

void Win32MainWindow::LayoutStatusBar() {
    // A status bar works out its own place from its parent when it gets WM_SIZE, so the zeros are
    // enough.
    if (statusBar_) SendMessageW(statusBar_, WM_SIZE, 0, 0);
}

// Needs the session, whose settings name the current preset.
void Win32MainWindow::UpdateSizePanels() {
    const RECT a = DisplayArea();
    const DisplayRect r{a.left, a.top, a.right, a.bottom};
    SetPanel(1, PresetPanelText(session_->Settings().currentPreset));
    SetPanel(2, WidthPanelText(r));
    SetPanel(3, HeightPanelText(r));
    SetPanel(5, WebStatus());
    hint_ = Wide(HintText(r));
    TTTOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tooltip finds its entry by this pair of hwnd and uId, which must be the pair given to
    // TTM_ADDTOOLW.
    tool.hwnd = hwnd_;
    tool.uId = reinterpret_cast<UINT_PTR>(display_);
    tool.lpszText = hint_.data();
    SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

void Win32MainWindow::UpdateMenuChecks() {
    const int current = session_->Settings().currentPreset;
    // The ticks follow what keypads_ has recorded and not the windows themselves, so a keypad
    // closed by its own box must be reported through Hidden first.
    const bool full = keypads_ && keypads_->Shown(Pad::Full),
               basic = keypads_ && keypads_->Shown(Pad::Basic);
    for (HMENU menu : {menu_, popup_}) {
        CheckMenuItem(menu, cmdKeypad, MF_BYCOMMAND | (full ? MF_CHECKED : MF_UNCHECKED));
        CheckMenuItem(menu, cmdJKeypad, MF_BYCOMMAND | (basic ? MF_CHECKED : MF_UNCHECKED));
        // Each preset is set or cleared by itself, because CheckMenuItem does not clear the
        // neighbours of a radio entry.
        for (int i = 1; i <= kPresetCount; ++i)
            CheckMenuItem(menu, UINT(cmdPreset1 + i - 1),
                          MF_BYCOMMAND | (i == current ? MF_CHECKED : MF_UNCHECKED));
    }
}

// ---- keyboard ---------------------------------------------------------------------

void Win32MainWindow::ShowModal(bool up) {
    // A box or dialog disables only its owner, the main window. The keypads are top-level windows
    // of their own and would go on taking clicks.
    for (Win32Keypad* pad : {keyForm_.get(), jKeypad_.get()})
        if (pad) EnableWindow(pad->Window(), !up);
}

bool Win32MainWindow::KeypadShown(Pad pad) const {
    const Win32Keypad* keypad = pad == Pad::Full ? keyForm_.get() : jKeypad_.get();
    return keypad && keypad->Shown();
}

void Win32MainWindow::RaiseKeypad(Pad pad) {
    const Win32Keypad* keypad = pad == Pad::Full ? keyForm_.get() : jKeypad_.get();
    // Raised without being activated, so the keyboard focus stays where it is. The keypad must
    // exist, as there is no null test here.
    SetWindowPos(keypad->Window(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// ---- commands --------------------------------------------------------------------

void Win32MainWindow::actOpenExecute() {
    session_->Connect();
}

void Win32MainWindow::PlaceWaitWindow() {
    const ScreenPoint wait = WaitPlaceOver(FrameOf(Frame()));
    waitForm_->MoveTo(wait.x, wait.y);
}

void Win32MainWindow::actConfigureConnectionExecute() {
    // Panel 4 follows inside: a dialog asked for under a box runs after it.
    session_->RunModal([this] {
        link_.RunDialog(instance_, hwnd_, session_->EditSettings());
        session_->SettingsChanged();
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    });
}

void Win32MainWindow::actKeypadExecute() {
    ToggleKeypad(Pad::Full);
}

void Win32MainWindow::actJKeypadExecute() {
    ToggleKeypad(Pad::Basic);
}

Win32Keypad& Win32MainWindow::KeypadOf(Pad which) const {
    return which == Pad::Full ? *keyForm_ : *jKeypad_;
}

// keypads_ decides and the windows follow. It is given whether the keypad is shown and where the
// other one stands, and answers with a place if a move is needed, whether to show, and whether the
// other must go. The move comes before Show, so the keypad does not appear at its old place first.
void Win32MainWindow::ToggleKeypad(Pad which) {
    Win32Keypad& pad = KeypadOf(which);
    Win32Keypad& other = KeypadOf(which == Pad::Full ? Pad::Basic : Pad::Full);
    const RECT otherAt = other.Place();
    const KeypadPlacement::Switch change =
        keypads_->Toggle(which, pad.Shown(), {otherAt.left, otherAt.top});
    if (change.moveTo) pad.MoveTo(change.moveTo->x, change.moveTo->y);
    pad.Show(change.show);
    if (change.hideOther) other.Show(false);
    UpdateMenuChecks();
}

void Win32MainWindow::actParkExecute() {
    const ParkPlaces at = ParkBelow(FrameOf(Frame()));
    // Both keypads go to the same point, the hidden one too. Only what is on show is raised, and
    // without activation, so the focus does not change.
    for (Win32Keypad* pad : {keyForm_.get(), jKeypad_.get()}) {
        pad->MoveTo(at.keypads.x, at.keypads.y);
        if (pad->Shown())
            SetWindowPos(pad->Window(), HWND_TOP, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    waitForm_->MoveTo(at.wait.x, at.wait.y);
    if (waitForm_->Shown())
        SetWindowPos(waitForm_->Window(), HWND_TOP, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The window moves first because parking reads its frame; the other way round, the rest would be
// parked below the old position.
void Win32MainWindow::actHomeExecute() {
    SetWindowPos(hwnd_, nullptr, kHomeCorner.x, kHomeCorner.y, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    actParkExecute();
}

void Win32MainWindow::About1Click() {
    session_->RunModal([this] { THelpDlg(profile_, link_.AboutNote()).Run(instance_, hwnd_); });
}

void Win32MainWindow::KeysHelp1Click() {
    session_->RunModal([this] { TKeysHelpDlg(profile_).Run(instance_, hwnd_); });
}

// The main window is shown and painted before the keypad recorded in keypads_ is opened. The menu
// ticks are set last, when both stand.
void Win32MainWindow::ShowWindows(int show) {
    ShowWindow(hwnd_, show);
    UpdateWindow(hwnd_);
    if (const auto shown = keypads_->ShownKeypad()) KeypadOf(*shown).Show(true);
    UpdateMenuChecks();
}

void Win32MainWindow::BringForward() {
    // Only a minimised window is restored, because SW_RESTORE would also undo a maximised one.
    if (IsIconic(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
    BringWindowToTop(hwnd_);
}

// ---- presets, home and park ----------------------------------------------------------

int Win32MainWindow::MinWidth() const {
    return Scaled(kMinWindowWidth, dpi_);
}
int Win32MainWindow::MinHeight() const {
    return Scaled(kMinWindowHeight, dpi_);
}

RECT Win32MainWindow::Frame() const {
    RECT r{};
    GetWindowRect(hwnd_, &r);
    return r;
}

// Gives the frame as it is now and, for a minimised or maximised window, also the rectangle it
// would return to. Sizes are written height first.
MainWindowState Win32MainWindow::State() const {
    const RECT r = Frame();
    MainWindowState now =
        MainWindowState::Normal(r.left, r.top, {int(r.bottom - r.top), int(r.right - r.left)});
    now.minimised = IsIconic(hwnd_) != FALSE;
    now.maximised = IsZoomed(hwnd_) != FALSE;
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    // A restored window needs no second rectangle. If Windows gives no placement, the values from
    // the frame stand.
    if (now.Restored() || !GetWindowPlacement(hwnd_, &placement)) return now;
    // The normal rectangle counts from the work area's corner, not the
    // screen's: a taskbar at the top or left moves it.
    RECT normal = placement.rcNormalPosition;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    // With a taskbar 40 pixels high at the top, a window that belongs at y = 100 on the screen is
    // stored as 60; the offset of 40 puts it back to 100.
    if (GetMonitorInfoW(MonitorFromRect(&normal, MONITOR_DEFAULTTOPRIMARY), &monitor))
        OffsetRect(&normal, monitor.rcWork.left - monitor.rcMonitor.left,
                   monitor.rcWork.top - monitor.rcMonitor.top);
    now.restoredLeft = normal.left;
    now.restoredTop = normal.top;
    now.restoredSize = {int(normal.bottom - normal.top), int(normal.right - normal.left)};
    return now;
}

void Win32MainWindow::SetPlace(const WindowGeometry& fit) {
    // Without moveTo the zeros are not used, since SWP_NOMOVE keeps the window where it is.
    const POINT at = fit.moveTo ? POINT{fit.moveTo->x, fit.moveTo->y} : POINT{};
    SetWindowPos(hwnd_, nullptr, at.x, at.y, fit.size.width, fit.size.height,
                 SWP_NOZORDER | SWP_NOACTIVATE | (fit.moveTo ? 0 : SWP_NOMOVE));
    // Reads the state back instead of using fit, because Windows may have held the window to its
    // least size.
    presets_->Applied(State());
}

void Win32MainWindow::SelectPreset(int n) {
    presets_->Select(n, State());
    UpdateSizePanels();
    UpdateMenuChecks();
}

// The window takes the new size while the old preset is still the current one; n is selected
// afterwards, with the state that was reached.
void Win32MainWindow::RecallPreset(int n) {
    SetPlace(presets_->Recall(n, State(), Screens()));
    SelectPreset(n);
}

// n picks only a built-in size. The current preset keeps its number and takes the size as its own,
// where RecallPreset would switch to preset n.
void Win32MainWindow::ApplyDefaultSize(int n) {
    SetPlace(presets_->ApplyBuiltIn(n, State(), Screens()));
    presets_->Resized(State());  // the current preset takes it
    UpdateSizePanels();
}

// Works from the main window's frame, so it has to follow SetPlace in the constructor.
void Win32MainWindow::PlaceKeypadsAtStart() {
    const ScreenPoint at = keypads_->StartPlace(FrameOf(Frame()));
    keyForm_->MoveTo(at.x, at.y);
    jKeypad_->MoveTo(at.x, at.y);
}

// ---- closing ------------------------------------------------------------------------

bool Win32MainWindow::SaveAndRelease() {
    // Held back while a firmware update runs (the session says so once);
    // otherwise every thread is cancelled, joined and the link closed before
    // anything is saved.
    if (closed_) return true;
    // On a refusal nothing has changed here, and a later close can try again.
    if (!session_->RequestClose()) return false;
    // Set before the remaining steps, so that a second close or a session end that arrives
    // meanwhile returns at once, and the display no longer reads the session.
    closed_ = true;
    if (web_) web_->Stop();
    // The places are read while the windows still stand; OnClose hides and destroys them only
    // after this returns true.
    presets_->Closing(State());
    const RECT full = keyForm_->Place(), basic = jKeypad_->Place();
    const KeypadPlacement::Places keypads =
        keypads_->Closing({full.left, full.top}, {basic.left, basic.top});
    session_->SaveSettings(keypads.full, keypads.basic);
    return true;
}

bool Win32MainWindow::MayEndSession() const {
    return closed_ || session_->MayEndSession();
}

void Win32MainWindow::EndSession() {
    // Nobody may be there to answer a box now. The windows stay: the system
    // ends the process once every program has answered, and a box up now
    // would lose its owner under the code that waits for it.
    session_->EndUnattended();
    SaveAndRelease();
}

// An empty reason lifts the block. The text is what Windows shows while it waits for this program;
// the refusal itself is the answer to WM_QUERYENDSESSION.
void Win32MainWindow::HoldSessionEnd(const std::string& reason) {
    endHeld_ = Wide(reason);
    if (!hwnd_) return;
    if (endHeld_.empty())
        ShutdownBlockReasonDestroy(hwnd_);
    else
        ShutdownBlockReasonCreate(hwnd_, endHeld_.c_str());
}

// The other windows are hidden first, so none is left standing alone. DestroyWindow then brings
// WM_DESTROY, which posts WM_QUIT; the object itself lives on until its owner deletes it.
void Win32MainWindow::OnClose() {
    if (!SaveAndRelease()) return;
    keyForm_->Show(false);
    jKeypad_->Show(false);
    ShowWindow(waitForm_->Window(), SW_HIDE);
    DestroyWindow(hwnd_);
}

}  // namespace linamp::win32
