#pragma once
// The terminal as an operator sees it, without a toolkit: the connection, the
// display image and its still image, the settings, key sending with the latch,
// the OFF question, the firmware update's start sequence and every box's
// order. A front end implements TerminalView, forwards its events here and
// draws what it is told; it holds no state the session has.
//
// Main thread only. Workers capture the controller and the frame I/O, never
// the view, and the destructor joins every thread before anything it owns goes.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/ConnectTarget.h"
#include "engine/ConnectionController.h"
#include "session/TerminalView.h"
#include "display/LcdBitmap.h"
#include "display/StatusBarText.h"
#include "keypad/KeyDispatch.h"
#include "keypad/KeypadModel.h"
#include "protocol/PanelCommand.h"
#include "settings/SettingsStore.h"

namespace linamp {

struct SessionDeps {
    const ProgramProfile& profile;
    MainThreadQueue& queue;
    ConnectTarget& target;
    SettingsBackend& settings;
    TerminalView& view;
    ConnectionTiming timing{};
    std::chrono::milliseconds identificationWait{3000};  // firmware update, Linamp_232
    // Where what can't be boxed goes (standard error when empty).
    std::function<void(const std::string&)> note{};
};

class TerminalSession : private ConnectionView {
public:
    // Loads the settings; the view is told the offline display, panels and actions.
    explicit TerminalSession(const SessionDeps& deps);
    // Cancels and joins every thread and closes the link; shows nothing more.
    ~TerminalSession() override;
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // The settings as loaded; the front end keeps its places and sizes here.
    const SettingsValues& Settings() const { return settings_; }
    SettingsValues& EditSettings() { return settings_; }
    // The device or its settings changed (the port dialog): panel 4 follows.
    void SettingsChanged();

    ConnectionState State() const { return controller_->State(); }
    bool IsOnline() const { return controller_->IsOnline(); }
    bool Frozen() const { return controller_->Frozen(); }
    ActionStates Actions() const { return controller_->Actions(); }
    bool WorkerRunning() const { return controller_->WorkerRunning(); }
    bool Polling() const { return controller_->Polling(); }
    std::size_t LiveThreads() const { return controller_->LiveThreads(); }
    bool ShutdownPending() const { return controller_->ShutdownPending(); }
    const LcdBitmap& Display() const { return bitmap_; }
    // For tests and benchmarks that watch or drive the connection directly.
    const std::shared_ptr<TExecThread>& PollThread() const { return controller_->PollThread(); }
    ConnectionController& Controller() { return *controller_; }
    // The frame last drawn.
    const ScreenFrame& ShownFrame() const { return shownFrame_; }
    // A polled frame is on the display, nothing has cleared it since (update
    // texts may be drawn over it): there is a screen worth copying.
    bool FrameDrawn() const { return frameDrawn_; }
    // The display as a screen reader speaks it and Copy puts it on the
    // clipboard: the rows as shown, then "OFF-LINE", "STILL IMAGE" or
    // "NO ANSWER". Made when asked, and again only after the display or the
    // state changed.
    const std::string& DisplayText() const;
    SessionPanels Panels() const;

    // Commands. Each does nothing where its action is disabled.
    void Connect();
    // The wait window's Abort: the attempts stop after the current one.
    void AbortConnect();
    void Disconnect();
    // Both keypads' presses, latches and lamps; the front end forwards its
    // key, mouse and wheel events to it.
    KeypadModel& Keypad() { return keypad_; }
    const KeypadModel& Keypad() const { return keypad_; }
    // A front-panel key other than ON and OFF, with the keypad's latch,
    // which a key that uses it up releases.
    void SendKey(FrontKey key);
    void PowerOn();
    // Asks "switch off?" and sends OFF on Yes, if still online.
    void AskOff();
    void SetFrozen(bool frozen);
    void SaveStillImage();
    void LoadUpdate();

    // ---- keys from every window. While a box or question is up, no key
    // action runs, so no window can stack a second one.
    // The key's action is enabled: ON needs its own, every other key the keys'.
    bool KeyEnabled(FrontKey key) const;
    // A button, an accelerator, a typed character or a wheel notch: ON
    // pulses, OFF asks, every other key is sent.
    void ExecuteKey(FrontKey key);
    // Every window's key events go here, as the platform reports them; the
    // actions they run come back to ExecuteKey and RecallKeypad.
    KeyDispatch& Keys() { return keys_; }
    // A character typed in the display window.
    void Typed(char32_t typed);
    // The shown keypad to the front, the full one first.
    void RecallKeypad();

    // A box, question or dialog is up.
    bool ModalUp() const { return modal_ > 0; }
    // A dialog of the front end's own (the connection's settings), run as
    // one of the session's boxes; asked for while one is up, it follows it.
    void RunModal(const std::function<void()>& dialog);

    // The front end is closing: false while a firmware update runs (said
    // once, the close follows through CloseNow); true once every thread has
    // ended and the link is closed.
    bool RequestClose();
    // After RequestClose: saves the settings; a failure is boxed, with the
    // system's reason as the box's informative text.
    void SaveSettings(std::optional<KeypadPlace> fullKeypad,
                      std::optional<KeypadPlace> basicKeypad);
    // A signal ends the program: nobody may be there to answer a box, so a
    // save failure from here on goes to the note instead and the end goes on.
    void EndUnattended() { unattended_ = true; }
    // Whether the desktop session (logoff, shutdown) may end the program
    // now: not while a firmware update runs, whose transfer it would cut.
    // The view hears the hold begin and end through HoldSessionEnd.
    bool MayEndSession() const { return State() != ConnectionState::Updating; }

private:
    class UpdateHostImpl;
    // Held while a box, question or dialog is up.
    class ModalScope {
    public:
        explicit ModalScope(TerminalSession& session);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        TerminalSession& session_;
    };

    // ConnectionView.
    void ConnectProgress(ConnectStep step) override;
    void ShowAttemptFailure(const OpenFailure& why) override;
    void ShowLinkError(const std::string& message, const OpenFailure& why) override;
    void ShowQueryResult(const ScreenFrame& frame) override;
    void ShowSilence() override;
    void ShowOffline() override;
    void ShowLinkLost(const std::string& message, const OpenFailure& why) override;
    void ShowUnexpected(const std::string& message) override;
    void StateChanged() override;
    void ShutdownDue() override;

    void ErrorLater(const std::string& message, bool thenConfigure = false,
                    const std::string& informative = {});
    void SetDisplayColour(std::uint32_t back);
    void Redraw();  // the bitmap changed other than by a polled frame
    void Lamps(std::uint8_t lampBits);
    void Wait(WaitState wait);
    void UpdatePanels();
    Panel0 Panel0Now() const;
    void ShowUpdateText(const std::string& text);
    // Runs job once the current handler has returned and no box is up: a
    // box asked for meanwhile waits for the one up to close.
    void LaterWhenFree(std::function<void()> job);

    const ProgramProfile& profile_;
    ConnectTarget& target_;
    TerminalView& view_;
    SettingsStore store_;
    SettingsValues settings_;
    const std::chrono::milliseconds identificationWait_;
    LcdBitmap bitmap_;
    KeypadModel keypad_;
    ScreenFrame shownFrame_{};
    bool frameOnScreen_ = false;  // the bitmap shows shownFrame_ and nothing since
    bool frameDrawn_ = false;
    struct TextMade {
        std::uint64_t cells = ~std::uint64_t{0};  // LcdBitmap::CellRevision() it was made of
        std::string note;
        std::string text;
    };
    mutable TextMade text_;
    std::optional<ActionStates> actionsShown_;
    std::optional<bool> frozenShown_;
    std::optional<SessionPanels> panelsShown_;
    WaitState wait_;
    std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
    bool closing_ = false;
    bool unattended_ = false;
    bool endHeld_ = false;  // what the view was last told by HoldSessionEnd
    int modal_ = 0;
    std::vector<std::function<void()>> deferred_;
    KeyDispatch keys_{keypad_,
                      {[this](FrontKey key) { ExecuteKey(key); }, [this] { RecallKeypad(); }}};
    std::function<void(const std::string&)> note_;
    std::unique_ptr<ConnectionController> controller_;
};

}  // namespace linamp
