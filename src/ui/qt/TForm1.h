#pragma once
// The main window: the Qt view of the terminal session. It draws what the
// session tells it, forwards actions and keys to it, and tells the placement
// model what it measures: its frame, its state and the screens.

#include <QMainWindow>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "session/PresetPlacement.h"
#include "session/TerminalSession.h"
#include "session/TerminalView.h"
#include "session/WindowPlacement.h"
#include "profile/ProgramProfile.h"
#include "display/LcdBitmap.h"
#include "display/StatusBarText.h"
#include "ui/qt/keypad/KeypadParts.h"
#include "settings/ScreenFit.h"
#include "settings/SettingsStore.h"
#include "session/CommandTable.h"

class QAction;
class QLabel;
class QMenu;

namespace linamp {

class DisplayAnnouncer;
class FramedPlace;
class ProgramLink;
class TJKeypad;
class TKeyForm;
class THelpDlg;
class TKeysHelpDlg;
class TWaitForm;
class TWebViewDlg;
class UiDialogs;
class WebViewHost;
class AutoRepeatFilter;

class TForm1 : public QMainWindow, public TerminalView {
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
        // The desktop's attention request; empty: QApplication::alert.
        std::function<void(QWidget& window)> alert{};
    };

    explicit TForm1(const Deps& deps);
    ~TForm1() override;

    // Actions.
    QAction *actOpen, *actClose, *actConfigureConnection, *actLoadUpdate, *actExit;
    QAction *actFreeze, *actSave, *actKeypad, *actJKeypad, *actHome, *actPark, *actRecallKeypad;
    QAction* actCopyText;
    std::array<QAction*, 5> actPreset{}, actDefPreset{};
    KeyActions keyActions{};
    QAction *KeysHelp1, *About1;
    QAction* actWebView;
    std::array<QAction*, kCommandCount> commands_{};  // the table's, in CommandId order
    QAction* Key(FrontKey k) const { return keyActions[static_cast<int>(k)]; }

    // Windows created with the main window.
    TKeyForm* KeyForm = nullptr;
    TWaitForm* WaitForm = nullptr;
    THelpDlg* HelpDlg = nullptr;
    TKeysHelpDlg* KeysHelpDlg = nullptr;
    TJKeypad* JKeypad = nullptr;
    TWebViewDlg* WebViewDlg = nullptr;
    QMenu* PopupMenu = nullptr;

    // What the window shows comes from here.
    TerminalSession& Session() { return *session_; }
    const TerminalSession& Session() const { return *session_; }
    const SettingsValues& Settings() const { return session_->Settings(); }
    // The image drawn; none once the window has closed.
    const LcdBitmap* Bitmap() const { return closed_ ? nullptr : &session_->Display(); }

    // Connect and disconnect.
    void actOpenExecute();
    void actCloseExecute();
    void actLoadUpdateExecute();

    // Display and status bar.
    void FormPaint();
    DisplayRect CurrentDisplayRect() const;
    QString PanelText(int panel) const;
    QString HintText() const { return toolTip(); }

    // Commands.
    void actExitExecute();
    void About1Click();
    // The keyboard and mouse page (Help menu).
    void KeysHelp1Click();
    void actConfigureConnectionExecute();
    void actKeypadExecute();
    void actJKeypadExecute();
    void actFreezeExecute();
    void actSaveExecute();
    // The display as text on the clipboard, as a screen reader reads it.
    void actCopyTextExecute();
    // The web view's dialog; the web view itself (tests ask whether it listens).
    void actWebViewExecute();
    WebViewHost& Web() const { return *web_; }

    // Presets, home and park.
    void SelectPreset(int n);
    void RecallPreset(int n);
    void ApplyDefaultSize(int n);
    void actHomeExecute();
    void actParkExecute();
    // The window's size as presets count it: frame included.
    QSize OuterSize() const;
    // Resizes the window to this outer size, as a drag of its frame would.
    void SetOuterSize(int height, int width);

    // Shows the main window and the keypad its action marks as shown.
    void ShowWindows();
    // Brings the window forward, restoring it if minimised.
    void BringForward();

    // The display area widget (tests read its geometry).
    QWidget* DisplayArea() const { return canvas_; }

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
    void RunConnectionDialog() override { actConfigureConnectionExecute(); }
    // Qt's boxes block every window of the program by themselves.
    void ShowModal(bool) override {}
    bool KeypadShown(Pad pad) const override;
    void RaiseKeypad(Pad pad) override;
    void CloseNow() override { close(); }
    void Later(std::function<void()> job) override;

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

    void CreateActions();
    void CreateMenus();
    void CreateLayout();
    void PaintDisplay(QPainter& painter);  // the stretch
    // The panels and the hint that follow the window's own size and preset.
    void UpdateSizePanels();
    MainWindowState State() const;
    void SetPlace(const WindowGeometry& fit);
    // Each keypad's window and its frame's place.
    QWidget& KeypadOf(Pad which) const;
    FramedPlace& PlaceOf(Pad which) const;
    void ToggleKeypad(Pad which);
    void ShowKeypadChecks();
    void Park(const FrameRect& mainFrame);
    QString Caption() const;
    static std::vector<ScreenArea> DesktopScreens();
    // The window manager's frame is known only once the window is shown, and
    // may come later still: sizes and the built-in keypad place follow it.
    void FrameChanged();
    void PlaceBuiltInKeypads(const QRect& frame);
    static FrameRect Frame(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    // Served from the start when the settings say so; a failure is a box.
    void StartWebView(MainThreadQueue& queue);
    void StopWebView();
    void ShowWebStatus();

    const ProgramProfile& profile_;
    ProgramLink& programLink_;
    UiDialogs& dialogs_;
    std::unique_ptr<AutoRepeatFilter> keyRepeats_;
    std::function<std::vector<ScreenArea>()> screens_;
    std::function<void(QWidget&)> alert_;
    std::optional<FrameMargins> seenFrame_;
    std::unique_ptr<PresetPlacement> presets_;
    std::unique_ptr<KeypadPlacement> keypads_;
    std::unique_ptr<FramedPlace> keyFormPlace_, jKeypadPlace_, waitPlace_;
    bool closed_ = false;  // the close went through: nothing is drawn any more

    QWidget* canvas_ = nullptr;
    QWidget *TopPanel = nullptr, *LeftPanel = nullptr, *RightPanel = nullptr;
    QWidget* StatusBar1 = nullptr;
    std::array<QLabel*, 6> panels_{};
    std::unique_ptr<DisplayAnnouncer> announcer_;
    // Last, so it goes first: its threads end while the window still stands.
    std::unique_ptr<TerminalSession> session_;
    // Serves the session: made after it, and gone before it.
    std::unique_ptr<WebViewHost> web_;
};

}  // namespace linamp
