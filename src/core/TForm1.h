#pragma once
// The main window: shows the amplifier's display, owns the link, the display
// image, the frame and the polling state, and holds the action list through
// which every command runs.

#include <QMainWindow>
#include <array>
#include <memory>

#include "core/MainThreadQueue.h"
#include "core/PollExchange.h"
#include "core/ProgramProfile.h"
#include "core/TExecThread.h"
#include "core/TFW_UpdateThread.h"
#include "display/LcdBitmap.h"
#include "display/StatusBarText.h"
#include "keypad/KeypadParts.h"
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

class TForm1 : public QMainWindow {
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

    // State.
    bool IsOnline = false;
    std::shared_ptr<TExecThread> PollThread;
    SettingsValues Settings;
    const LcdBitmap* Bitmap() const { return bitmap_.get(); }
    const ScreenFrame& Frame() const { return exchange_.Frame; }
    const PollFlags& Flags() const { return exchange_.Flags; }
    bool WorkerRunning() const { return worker_ && !worker_->Finished(); }

    void EnableKeyActions();
    void DisableKeyActions();

    // Connect and disconnect.
    void actOpenExecute();
    void ConnectLink(TFW_UpdateThread& sender);
    void ConnectProgress(TFW_UpdateThread& sender);
    void actCloseExecute();
    void ShowLinkError(const std::string& message);

    // Polling.
    void StartPolling();
    void StopPolling();
    void ShowQueryResult(TExecThread& thread);
    void HandleQueryFault(TExecThread& thread);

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
    void PowerOnPulse(TFW_UpdateThread& sender);

    // Presets, home and park.
    void SelectPreset(int n);
    void RecallPreset(int n);
    void ApplyDefaultSize(int n);
    void actHomeExecute();
    void actParkExecute();
    QSize OuterSize() const;
    void SetOuterSize(int height, int width);

    // Shows the main window and the keypad its action marks as shown.
    void ShowWindows();
    // Brings the window forward, restoring it if minimised.
    void BringForward();

    // The display area widget (tests read its geometry).
    QWidget* DisplayArea() const { return canvas_; }

protected:
    void closeEvent(QCloseEvent* event) override;    // FormClose
    void resizeEvent(QResizeEvent* event) override;  // FormResize

private:
    friend class DisplayCanvas;
    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    void UpdatePaintState();                // FormPaint steps other than the stretch
    void PaintDisplay(QPainter& painter);   // the stretch
    void PollingStopped();
    void SetDisplayColour(std::uint32_t back);
    void StartWorker(TFW_UpdateThread::Method work, TFW_UpdateThread::Method progress = {});
    void WaitForWorkers();
    QString Caption() const;

    const ProgramProfile& profile_;
    MainThreadQueue& queue_;
    ProgramLink& programLink_;
    UiDialogs& dialogs_;
    SettingsStore store_;
    StatusChecker checker_;
    FrameIo io_;
    PollExchange exchange_;
    std::unique_ptr<LcdBitmap> bitmap_;
    std::shared_ptr<TFW_UpdateThread> worker_;
    const std::chrono::milliseconds connectPause_, pulseLength_;
    bool closing_ = false;
    bool stateFresh_ = false;  // FormPaint has just run the state steps
    bool connectHasTarget_ = false;  // set before the connect worker starts

    QWidget* canvas_ = nullptr;
    QWidget *TopPanel = nullptr, *LeftPanel = nullptr, *RightPanel = nullptr;
    QWidget* StatusBar1 = nullptr;
    std::array<QLabel*, 6> panels_{};
};

}  // namespace linamp
