#pragma once
// The main window: the Win32 view of the terminal session. It draws what the
// session tells it, forwards commands and keys to it, and keeps only its own
// measures: its frame, its state and the work areas.

#include <windows.h>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/MainThreadQueue.h"
#include "session/PresetPlacement.h"
#include "session/TerminalSession.h"
#include "session/TerminalView.h"
#include "session/WindowPlacement.h"
#include "display/Presets.h"
#include "display/StatusBarText.h"
#include "profile/ProgramProfile.h"
#include "settings/SettingsBackend.h"
#include "session/CommandTable.h"
#include "session/StatusPanels.h"
#include "ui/win32/WinProgramLink.h"

namespace linamp::win32 {

class DisplayAnnouncer;
struct DisplayTextSource;
class TWaitForm;
class Win32Keypad;

// The window's commands: menu entries and accelerators, numbered in the
// table's order.
constexpr int CommandNumber(CommandId id) {
    return 1001 + static_cast<int>(id);
}
enum Command : int {
    cmdOpen = CommandNumber(CommandId::Open),
    cmdClose = CommandNumber(CommandId::Close),
    cmdConfigure = CommandNumber(CommandId::ConfigureConnection),
    cmdLoadUpdate = CommandNumber(CommandId::LoadUpdate),
    cmdExit = CommandNumber(CommandId::Exit),
    cmdFreeze = CommandNumber(CommandId::Freeze),
    cmdSave = CommandNumber(CommandId::Save),
    cmdKeypad = CommandNumber(CommandId::Keypad),
    cmdJKeypad = CommandNumber(CommandId::JKeypad),
    cmdHome = CommandNumber(CommandId::Home),
    cmdPark = CommandNumber(CommandId::Park),
    cmdRecallKeypad = CommandNumber(CommandId::RecallKeypad),
    cmdCopyText = CommandNumber(CommandId::CopyText),
    cmdPreset1 = CommandNumber(CommandId::Preset1),        // .. cmdPreset1 + 4
    cmdDefPreset1 = CommandNumber(CommandId::DefPreset1),  // .. cmdDefPreset1 + 4
    cmdKeysHelp = CommandNumber(CommandId::KeysHelp),
    cmdAbout = CommandNumber(CommandId::About),
};

struct MainWindowDeps {
    HINSTANCE instance;
    const ProgramProfile& profile;
    MainThreadQueue& queue;
    WinProgramLink& link;
    SettingsBackend& settings;
};

class Win32MainWindow : public TerminalView {
public:
    explicit Win32MainWindow(const MainWindowDeps& deps);
    ~Win32MainWindow() override;
    Win32MainWindow(const Win32MainWindow&) = delete;
    Win32MainWindow& operator=(const Win32MainWindow&) = delete;

    HWND Window() const { return hwnd_; }
    TerminalSession& Session() { return *session_; }

    // The message loop's step before dispatching: the accelerators (in the
    // keypads too) and the wait window's dialog keys.
    // True when msg was taken.
    bool PreTranslate(MSG& msg);
    // Shows the main window and the keypad that was shown at the last close.
    void ShowWindows(int show);
    // Brings the window forward, restoring it if minimised.
    void BringForward();

    // Commands.
    void actOpenExecute();
    void actConfigureConnectionExecute();
    void actKeypadExecute();
    void actJKeypadExecute();
    void ToggleKeypad(Pad which);
    void actHomeExecute();
    void actParkExecute();
    void RecallPreset(int n);
    void ApplyDefaultSize(int n);
    void About1Click();
    void KeysHelp1Click();  // the keyboard and mouse page

    // TerminalView.
    void ShowDisplay(const LcdBitmap& bitmap) override;
    void ShowPanels(const SessionPanels& panels) override;
    void ShowActions(const ActionStates& actions, bool frozen) override;
    void ShowKeypads() override;
    void ShowWait(const WaitState& wait) override;
    void PlaceWaitWindow() override;
    void RequestAttention() override;
    void ShowBox(BoxKind kind, const std::string& text, const std::string& informative) override;
    bool AskYesNo(const std::string& text) override;
    std::string AskOpenFile(const std::string& title, const std::string& filter) override;
    std::string AskSaveFile(const std::string& title, const std::string& filter,
                            const std::string& defaultSuffix) override;
    void RunConnectionDialog() override;
    // A MessageBox disables only its owner: the keypads are disabled here.
    void ShowModal(bool up) override;
    bool KeypadShown(Pad pad) const override;
    void RaiseKeypad(Pad pad) override;
    void CloseNow() override;
    void Later(std::function<void()> job) override;
    // The desktop's shutdown screen names the reason while it holds.
    void HoldSessionEnd(const std::string& reason) override;

    // For tests and screenshots: the display area in client coordinates,
    // and its window (the screen reader's object).
    RECT DisplayArea() const;
    HWND DisplayWindow() const { return display_; }
    HMENU PopupMenu() const { return popup_; }
    std::wstring PanelText(int panel) const;
    // The reason the desktop session's end is held back for; empty: none.
    const std::wstring& SessionEndHeld() const { return endHeld_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK DisplayProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    LRESULT HandleDisplay(UINT msg, WPARAM wParam, LPARAM lParam);
    bool AppMessageHook(UINT msg);
    void OnCommand(int id);
    // An accelerator's command runs on a held key's repeat only if it takes repeats.
    bool RunsOnAccelerator(int id) const;
    void CreateMenus();
    void CreateStatusBar();
    void ChooseStatusFont();
    void Paint();
    void PaintDisplay();
    void PlaceDisplay();
    std::string DisplayTextNow() const;
    void UpdateCopyText();
    void CopyDisplayText();
    void LayoutStatusBar();
    void UpdateSizePanels();
    void UpdateMenuChecks();
    void SetPanel(int panel, const std::string& text);


    // Geometry: what the placement model is told and what it says.
    RECT Frame() const;
    MainWindowState State() const;
    void SetPlace(const WindowGeometry& fit);
    void SelectPreset(int n);
    void PlaceKeypadsAtStart();
    Win32Keypad& KeypadOf(Pad which) const;
    int MinWidth() const;
    int MinHeight() const;

    void OnClose();
    // What Exit and the session's end share: every thread ended, the link
    // closed and the settings saved, once. False while an update holds it.
    bool SaveAndRelease();
    // WM_QUERYENDSESSION and WM_ENDSESSION.
    bool MayEndSession() const;
    void EndSession();

    HINSTANCE instance_;
    const ProgramProfile& profile_;
    MainThreadQueue& queue_;
    WinProgramLink& link_;
    const std::vector<CommandEntry> commands_;
    const std::vector<StatusPanel> statusPanels_;
    bool heldKeyRepeat_ = false;  // the key TranslateAccelerator is given is a repeat
    static Win32MainWindow* Owner(HWND hwnd, UINT msg, LPARAM lParam, HWND Win32MainWindow::*slot);
    HWND hwnd_ = nullptr;
    HWND display_ = nullptr;  // the display area: painted and spoken
    HWND statusBar_ = nullptr;
    HWND tooltip_ = nullptr;
    HMENU menu_ = nullptr, popup_ = nullptr;
    HACCEL accelerators_ = nullptr;
    HFONT statusFont_ = nullptr;
    HICON iconBig_ = nullptr, iconSmall_ = nullptr;
    UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
    UINT connectNowMessage_ = 0, bringForwardMessage_ = 0, configDialogMessage_ = 0;

    std::unique_ptr<PresetPlacement> presets_;
    std::unique_ptr<KeypadPlacement> keypads_;
    bool closed_ = false;
    std::wstring endHeld_;
    std::wstring hint_;
    std::deque<std::function<void()>> later_;

    std::shared_ptr<DisplayTextSource> displaySource_;
    std::unique_ptr<DisplayAnnouncer> announcer_;
    std::unique_ptr<TWaitForm> waitForm_;
    std::unique_ptr<Win32Keypad> keyForm_, jKeypad_;
    // Last, so it goes first: its threads end while the window still stands.
    std::unique_ptr<TerminalSession> session_;
};

}  // namespace linamp::win32
