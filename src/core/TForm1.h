#pragma once
// The main window: shows the amplifier's display and holds the action list
// through which every command runs. The connection (link, threads, state) is
// its ConnectionController's; the window shows what the controller reports and
// derives every action's state from it in ApplyActionStates.

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/engine/ConnectionController.h"
#include "core/engine/MainThreadQueue.h"
#include "profile/ProgramProfile.h"
#include "display/LcdBitmap.h"
#include "display/StatusBarText.h"
#include "keypad/KeypadModel.h"
#include "keypad/KeypadParts.h"
#include "settings/ScreenFit.h"
#include "settings/SettingsStore.h"

class QAction;
class QLabel;
class QMenu;

namespace linamp {

class ProgramLink;
class TJKeypad;
class TKeyForm;
class THelpDlg;
class TWaitForm;
class UiDialogs;
class AutoRepeatFilter;

class TForm1 : public QMainWindow, private ConnectionView {
    Q_OBJECT
public:
    struct Deps {
        const ProgramProfile& profile;
        MainThreadQueue& queue;
        ProgramLink& link;
        SettingsBackend& settings;
        UiDialogs& dialogs;
        // Pauses of the connect attempts and the ON pulse; tests shorten them.
        std::chrono::milliseconds connectPause{300};
        std::chrono::milliseconds pulseLength{1000};
        std::chrono::milliseconds identificationWait{3000};  // firmware update, Linamp_232
        // The screens stored places must fit, primary first; empty: the
        // desktop's own.
        std::function<std::vector<ScreenArea>()> screens{};
    };

    explicit TForm1(const Deps& deps);
    ~TForm1() override;

    // Actions.
    QAction *actOpen, *actClose, *actConfigureConnection, *actLoadUpdate, *actExit;
    QAction *actFreeze, *actSave, *actKeypad, *actJKeypad, *actHome, *actPark, *actRecallKeypad;
    std::array<QAction*, 5> actPreset{}, actDefPreset{};
    KeyActions keyActions{};
    QAction* About1;
    QAction* Key(FrontKey k) const { return keyActions[static_cast<int>(k)]; }

    // Windows created with the main window.
    TKeyForm* KeyForm = nullptr;
    TWaitForm* WaitForm = nullptr;
    THelpDlg* HelpDlg = nullptr;
    TJKeypad* JKeypad = nullptr;
    QMenu* PopupMenu = nullptr;
    // Both keypads draw from it; SendKey reads and releases its latch.
    KeypadModel& Keypad() { return keypad_; }

    // State.
    bool IsOnline = false;  // mirrors the controller, set with the actions
    SettingsValues Settings;
    const LcdBitmap* Bitmap() const { return bitmap_.get(); }
    ConnectionController& Controller() { return *controller_; }
    const ConnectionController& Controller() const { return *controller_; }
    const std::shared_ptr<TExecThread>& PollThread() const { return controller_->PollThread(); }
    // The frame last drawn. The controller's own belongs to the poll thread
    // between hand-offs; this copy is the main thread's.
    const ScreenFrame& Frame() const { return shownFrame_; }
    const PollFlags& Flags() const { return controller_->Flags(); }
    bool WorkerRunning() const { return controller_->WorkerRunning(); }

    void EnableKeyActions();
    void DisableKeyActions();
    // Every action's enabled and checked state from the connection state.
    void ApplyActionStates();

    // Connect and disconnect.
    void actOpenExecute();
    void actCloseExecute();

    // Firmware update (TForm1Update.cpp).
    void actLoadUpdateExecute();
    void ShowUpdateProgress(TFW_UpdateThread& sender);

    // Display and status bar.
    void SetDisplayOnline();
    void SetDisplayOffline();
    void FormPaint();
    DisplayRect CurrentDisplayRect() const;
    QString PanelText(int panel) const;
    QString HintText() const { return toolTip(); }

    // Commands.
    void actExitExecute();
    void About1Click();
    void actConfigureConnectionExecute();
    void actKeypadExecute();
    void actJKeypadExecute();
    void actFreezeExecute();
    void actSaveExecute();
    void SendKey(FrontKey key);
    void actOffExecute();
    void actOnExecute();

    // Keyboard of the main window. key is a virtual key (keypad/KeyInput.h).
    void FormKeyDown(int key, Qt::KeyboardModifiers shift);
    void FormKeyPress(QChar typed);
    void FormKeyUp(int key, Qt::KeyboardModifiers shift);
    // Brings the shown keypad to the front (K, and Ctrl+Alt+K).
    void RecallKeypad();

    // Presets, home and park.
    void SelectPreset(int n);
    void RecallPreset(int n);
    void ApplyDefaultSize(int n);
    void actHomeExecute();
    void actParkExecute();
    QSize OuterSize() const;
    void SetOuterSize(int height, int width);
    // Sizes the window to `wanted`, fitted to the screen with its frame. The
    // current preset keeps `wanted` (raised to the minimum) until the window
    // is resized to something else.
    void ApplySize(PresetSize wanted);

    // Shows the main window and the keypad its action marks as shown.
    void ShowWindows();
    // Brings the window forward, restoring it if minimised.
    void BringForward();

    // The display area widget (tests read its geometry).
    QWidget* DisplayArea() const { return canvas_; }

protected:
    void closeEvent(QCloseEvent* event) override;    // FormClose
    void resizeEvent(QResizeEvent* event) override;  // FormResize
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    friend class DisplayCanvas;
    friend class UpdateWindowHost;
    // ConnectionView: what the connection shows.
    void ConnectProgress(const std::string& word) override;
    void ShowAttemptFailure(const OpenFailure& why) override;
    void ShowLinkError(const std::string& message, const OpenFailure& why) override;
    void ShowQueryResult(const ScreenFrame& frame) override;
    void ShowSilence() override;
    void ShowOffline() override;
    void ShowLinkLost(const std::string& message) override;
    void ShowUnexpected(const std::string& message) override;
    void StateChanged() override { ApplyActionStates(); }
    void ShutdownDue() override;
    // Boxes are shown once the hand-off that asks for them has returned, so
    // no thread waits on an operator reading a box.
    void ShowErrorLater(const std::string& message, bool thenConfigure = false,
                        const std::string& informative = {});

    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    void UpdatePaintState();                // FormPaint steps other than the stretch
    void PaintDisplay(QPainter& painter);   // the stretch
    void SetDisplayColour(std::uint32_t back);
    QString Caption() const;
    static std::vector<ScreenArea> DesktopScreens();
    // The window manager's frame is known only once the window is shown, and
    // may come later still: sizes and the built-in keypad place follow it.
    void FrameChanged();
    void PlaceBuiltInKeypads(const QRect& frame);

    const ProgramProfile& profile_;
    MainThreadQueue& queue_;
    ProgramLink& programLink_;
    UiDialogs& dialogs_;
    SettingsStore store_;
    std::unique_ptr<LcdBitmap> bitmap_;
    ScreenFrame shownFrame_{};
    KeypadModel keypad_;
    std::unique_ptr<ConnectionController> controller_;
    std::unique_ptr<AutoRepeatFilter> keyRepeats_;
    bool closing_ = false;
    bool stateFresh_ = false;  // FormPaint has just run the state steps
    const std::chrono::milliseconds identificationWait_;
    std::function<std::vector<ScreenArea>()> screens_;
    PresetSize sizeWanted_{};  // asked for, raised to the minimum
    QSize sizeApplied_;        // what the window was given for it
    FrameMargins frame_ = kFrameEstimate;
    std::optional<FrameMargins> seenFrame_;
    bool keypadsFollowFrame_ = false;  // at the built-in place, untouched
    QPoint keypadsPlacedAt_;

    QWidget* canvas_ = nullptr;
    QWidget *TopPanel = nullptr, *LeftPanel = nullptr, *RightPanel = nullptr;
    QWidget* StatusBar1 = nullptr;
    std::array<QLabel*, 6> panels_{};
};

}  // namespace linamp
