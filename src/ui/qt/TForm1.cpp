#include "ui/qt/TForm1.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

#include "ui/qt/Accessibility.h"
#include "ui/qt/AppArt.h"
#include "ui/qt/FramedPlace.h"
#include "ui/qt/ProgramLink.h"
#include "ui/qt/THelpDlg.h"
#include "ui/qt/TKeysHelpDlg.h"
#include "ui/qt/TWaitForm.h"
#include "ui/qt/UiDialogs.h"
#include "session/CommandTable.h"
#include "session/StatusPanels.h"
#include "keypad/KeyActionTexts.h"
#include "ui/qt/keypad/KeyInput.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"
#include "ui/web/host/WebViewHost.h"

namespace linamp {

namespace {

QString Str(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

constexpr int kPanelTextGap = 2;  // each side, frame included

// A text too long for its panel starts at the left, so that only its end is
// cut; the whole text is then the panel's tool tip.
void SetPanelText(QLabel* panel, const QString& text, bool centred) {
    const bool fits =
        panel->fontMetrics().horizontalAdvance(text) <= panel->width() - 2 * kPanelTextGap;
    panel->setAlignment((centred && fits ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
    panel->setToolTip(fits ? QString() : text);
    panel->setText(text);
}

// The menu bar's keyboard mode (entered by Alt alone, by Alt and a letter,
// and again when a menu is closed with Esc) keeps the keys for the bar while
// it lasts: the letters of the menu titles open menus, and F, F chooses
// Firmware update. Without it Alt and a letter still open the menu, the
// arrows still move between open menus, and a closed menu leaves the next
// letter to the panel.
class NoMenuKeyboardMode : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_MenuBar_AltKeyNavigation) return 0;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

}  // namespace

// The display area: paints the bitmap stretched without smoothing, and
// is the display's text for a screen reader.
class DisplayCanvas : public SpokenDisplay {
public:
    explicit DisplayCanvas(TForm1& form) : SpokenDisplay(&form), form_(form) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setObjectName("DisplayArea");
    }

    std::string SpokenText() const override {
        return form_.session_ && !form_.closed_ ? form_.session_->DisplayText() : std::string();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        form_.PaintDisplay(painter);
    }

private:
    TForm1& form_;
};

TForm1::TForm1(const Deps& deps)
    : QMainWindow(nullptr),
      profile_(deps.profile),
      programLink_(deps.link),
      dialogs_(deps.dialogs),
      screens_(deps.screens ? deps.screens : &TForm1::DesktopScreens),
      alert_(deps.alert ? deps.alert : [](QWidget& window) { QApplication::alert(&window); }) {
    setObjectName("Form1");
    setWindowTitle(Str(profile_.mainCaption));
    setWindowIcon(ProgramIcon());
    InstallAccessibility();
    CreateActions();
    CreateMenus();
    CreateLayout();

    // FormCreate: the session loads the settings and shows the offline display.
    session_ = std::make_unique<TerminalSession>(SessionDeps{
        profile_, deps.queue, programLink_, deps.settings, *this,
        ConnectionTiming{deps.connectPause, deps.pulseLength}, deps.identificationWait});
    SettingsValues& settings = session_->EditSettings();
    presets_ = std::make_unique<PresetPlacement>(settings, FrameMargins{}, kFrameEstimate);
    keypads_ = std::make_unique<KeypadPlacement>(settings);
    const PresetSize least = presets_->LeastSize();
    setMinimumSize(least.width, least.height);
    SetPlace(presets_->Start(screens_()));
    SelectPreset(settings.currentPreset);
    ShowKeypadChecks();

    // The other windows, in creation order.
    KeyForm = new TKeyForm(profile_, keyActions, session_->Keypad(), this);
    WaitForm = new TWaitForm(profile_, this);
    HelpDlg = new THelpDlg(profile_, this);
    HelpDlg->SetNote(programLink_.AboutNote());
    KeysHelpDlg = new TKeysHelpDlg(profile_, this);
    JKeypad = new TJKeypad(profile_, keyActions, session_->Keypad(), this);
    programLink_.CreateDialog(this);
    keyFormPlace_ = std::make_unique<FramedPlace>(*KeyForm);
    jKeypadPlace_ = std::make_unique<FramedPlace>(*JKeypad);
    waitPlace_ = std::make_unique<FramedPlace>(*WaitForm);
    // Below the window as it will be framed, with no stored place; placed
    // again once the frame is known.
    const ScreenPoint keypadsAt = keypads_->StartPlace(presets_->Outer(State()));
    for (FramedPlace* place : {keyFormPlace_.get(), jKeypadPlace_.get()})
        place->MoveTo(QPoint(keypadsAt.x, keypadsAt.y));
    keyRepeats_ = std::make_unique<AutoRepeatFilter>(session_->Keys(), KeyWindow::Main);
    KeyForm->RouteKeys(session_->Keys(), KeyWindow::FullKeypad);
    JKeypad->RouteKeys(session_->Keys(), KeyWindow::BasicKeypad);
    // A keypad closed by its own close box is the keypad action's hiding.
    auto hidden = [this](Pad which) {
        return [this, which] {
            keypads_->Hidden(which);
            ShowKeypadChecks();
        };
    };
    connect(KeyForm, &TKeyForm::closedByUser, this, hidden(Pad::Full));
    connect(JKeypad, &TJKeypad::closedByUser, this, hidden(Pad::Basic));
    connect(WaitForm, &TWaitForm::aborted, this, [this] { session_->AbortConnect(); });
    StartWebView(deps.queue);
}

TForm1::~TForm1() {
    // The keypads draw from the session's model: they go first. Reached
    // without a close (tests, an ended event loop), every thread ends here,
    // while the window the session reports to still stands.
    delete std::exchange(KeyForm, nullptr);
    delete std::exchange(JKeypad, nullptr);
    web_.reset();
    session_.reset();
}

std::vector<ScreenArea> TForm1::DesktopScreens() {
    std::vector<ScreenArea> areas;
    QList<QScreen*> screens = QGuiApplication::screens();
    if (QScreen* primary = QGuiApplication::primaryScreen()) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (const QScreen* screen : screens) {
        const QRect r = screen->availableGeometry();
        areas.push_back({r.x(), r.y(), r.width(), r.height()});
    }
    return areas;
}

QString TForm1::Caption() const { return Str(profile_.programName); }

void TForm1::CreateActions() {
    auto make = [this](const char* name, const QString& caption, QKeySequence shortcut,
                       const char* category) {
        auto* a = new QAction(caption, this);
        a->setObjectName(name);
        a->setShortcut(shortcut);
        a->setShortcutContext(Qt::ApplicationShortcut);
        a->setProperty("category", category);
        addAction(a);
        return a;
    };
    // The window's own commands, from the table the Win32 window and the
    // help page read too.
    const std::vector<CommandEntry> table = CommandTable(profile_);
    auto* radio = new QActionGroup(this);  // one mark among the presets
    for (const CommandEntry& c : table) {
        QAction* a = make(c.name.c_str(), Str(c.caption),
                          QKeySequence(Str(ShortcutText(c.shortcut)), QKeySequence::PortableText),
                          c.category.c_str());
        a->setToolTip(Str(c.hint));
        a->setCheckable(c.check != Check::None);
        if (c.check == Check::Radio) radio->addAction(a);
        a->setAutoRepeat(c.repeats);
        commands_[static_cast<std::size_t>(c.id)] = a;
    }
    auto command = [this](CommandId id) { return commands_[static_cast<std::size_t>(id)]; };
    actOpen = command(CommandId::Open);
    actClose = command(CommandId::Close);
    actConfigureConnection = command(CommandId::ConfigureConnection);
    actLoadUpdate = command(CommandId::LoadUpdate);
    actExit = command(CommandId::Exit);
    actFreeze = command(CommandId::Freeze);
    actSave = command(CommandId::Save);
    actKeypad = command(CommandId::Keypad);
    actJKeypad = command(CommandId::JKeypad);
    actHome = command(CommandId::Home);
    actPark = command(CommandId::Park);
    actRecallKeypad = command(CommandId::RecallKeypad);
    actCopyText = command(CommandId::CopyText);
    actCopyText->setEnabled(false);  // until a frame is drawn
    KeysHelp1 = command(CommandId::KeysHelp);
    About1 = command(CommandId::About);
    actWebView = command(CommandId::WebView);
    for (int i = 0; i < kPresetCount; ++i) {
        actPreset[i] = command(static_cast<CommandId>(static_cast<int>(CommandId::Preset1) + i));
        actDefPreset[i] =
            command(static_cast<CommandId>(static_cast<int>(CommandId::DefPreset1) + i));
        connect(actPreset[i], &QAction::triggered, this, [this, i] { RecallPreset(i + 1); });
        connect(actDefPreset[i], &QAction::triggered, this, [this, i] { ApplyDefaultSize(i + 1); });
    }
    for (const KeyActionText& text : KeyActionTexts()) {
        QAction* a = make(text.name, text.caption, QKeySequence(), text.category);
        a->setToolTip(text.hint);
        // Set explicitly, the keypad buttons keep the '&': their accelerator.
        a->setIconText(text.caption);
        keyActions[static_cast<int>(text.key)] = a;
        connect(a, &QAction::triggered, this, [this, k = text.key] { session_->ExecuteKey(k); });
    }

    connect(actOpen, &QAction::triggered, this, &TForm1::actOpenExecute);
    connect(actClose, &QAction::triggered, this, &TForm1::actCloseExecute);
    connect(actConfigureConnection, &QAction::triggered, this,
            &TForm1::actConfigureConnectionExecute);
    connect(actLoadUpdate, &QAction::triggered, this, &TForm1::actLoadUpdateExecute);
    connect(actExit, &QAction::triggered, this, &TForm1::actExitExecute);
    connect(actFreeze, &QAction::triggered, this, &TForm1::actFreezeExecute);
    connect(actSave, &QAction::triggered, this, &TForm1::actSaveExecute);
    connect(actCopyText, &QAction::triggered, this, &TForm1::actCopyTextExecute);
    connect(actKeypad, &QAction::triggered, this, &TForm1::actKeypadExecute);
    connect(actJKeypad, &QAction::triggered, this, &TForm1::actJKeypadExecute);
    connect(actHome, &QAction::triggered, this, &TForm1::actHomeExecute);
    connect(actPark, &QAction::triggered, this, &TForm1::actParkExecute);
    // An enabled action takes its shortcut before any key handler sees it.
    connect(actRecallKeypad, &QAction::triggered, this, [this] { session_->RecallKeypad(); });
    connect(KeysHelp1, &QAction::triggered, this, &TForm1::KeysHelp1Click);
    connect(About1, &QAction::triggered, this, &TForm1::About1Click);
    connect(actWebView, &QAction::triggered, this, &TForm1::actWebViewExecute);
}

void TForm1::CreateMenus() {
    // A child made after the bar goes after it: the bar never outlives its style.
    auto* barStyle = new NoMenuKeyboardMode;
    barStyle->setParent(this);
    menuBar()->setStyle(barStyle);

    const std::vector<CommandEntry> table = CommandTable(profile_);
    auto fill = [&](QMenu* menu, MenuId id) {
        for (const std::optional<CommandId>& c : MenuEntries(table, id)) {
            if (c)
                menu->addAction(commands_[static_cast<std::size_t>(*c)]);
            else
                menu->addSeparator();
        }
    };
    for (const MenuId id : kMenuBar) fill(menuBar()->addMenu(MenuTitle(id)), id);
    PopupMenu = new QMenu(this);
    fill(PopupMenu, MenuId::Popup);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu->popup(mapToGlobal(at)); });
}

void TForm1::CreateLayout() {
    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    auto* outer = new QVBoxLayout(client);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto bevel = [client](const char* name) {
        auto* f = new QFrame(client);
        f->setObjectName(name);
        f->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        f->setLineWidth(1);
        return f;
    };
    TopPanel = bevel("TopPanel");
    TopPanel->setFixedHeight(2);
    outer->addWidget(TopPanel);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(0);
    LeftPanel = bevel("LeftPanel");
    LeftPanel->setFixedWidth(2);
    RightPanel = bevel("RightPanel");
    RightPanel->setFixedWidth(2);
    auto* canvas = new DisplayCanvas(*this);
    canvas->setParent(client);
    canvas_ = canvas;
    announcer_ = std::make_unique<DisplayAnnouncer>(*canvas);
    // The menu bar takes the focus while it opens one menu after another and
    // hands it back to the window's focus widget: without one it would keep
    // it, and the letters with it. Keys the display leaves go on to the
    // window's key handlers; a click on the display takes the focus back.
    canvas_->setFocusPolicy(Qt::ClickFocus);
    canvas_->setFocus();
    middle->addWidget(LeftPanel);
    middle->addWidget(canvas_, 1);
    middle->addWidget(RightPanel);
    outer->addLayout(middle, 1);

    auto* bar = new QFrame(client);
    bar->setObjectName("StatusBar1");
    bar->setFixedHeight(kStatusBarHeight);
    // The bar's font is the largest that fits every panel's widest text
    // whole, descenders included ("USB_ID"), inside the panels' 1-pixel frames.
    const std::vector<StatusPanel> panels = StatusPanels(profile_);
    QFont barFont = bar->font();
    barFont.setPixelSize(StatusFontSize(
        panels, QFontInfo(barFont).pixelSize(), [&](int px, const std::string& text, int width) {
            barFont.setPixelSize(px);
            const QFontMetrics m(barFont);
            return m.height() <= kStatusBarHeight - 2 &&
                   m.horizontalAdvance(Str(text)) <= width - 2 * kPanelTextGap;
        }));
    bar->setFont(barFont);
    // Placed by hand, the panels keep their widths: a narrow window cuts the
    // bar at its right edge and hides the rightmost panels, where a layout
    // would squeeze them over each other.
    for (int i = 0, x = 0; i < kStatusPanelCount; ++i) {
        auto* label = new QLabel(bar);
        label->setObjectName(QString("StatusPanel%1").arg(i));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        const StatusPanel& panel = panels[std::size_t(i)];
        label->setGeometry(x, 0, panel.width, kStatusBarHeight);
        x += panel.width;
        label->setAlignment((panel.centred ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter);
        panels_[i] = label;
    }
    StatusBar1 = bar;
    outer->addWidget(bar);
    setCentralWidget(client);
}

// ---- what the session shows ------------------------------------------------

void TForm1::ShowActions(const ActionStates& a, bool frozen) {
    for (int i = 0; i < kCommandCount; ++i)
        if (const std::optional<bool> on = EnabledIn(a, CommandId(i)))
            commands_[std::size_t(i)]->setEnabled(*on);
    for (const KeyActionText& text : KeyActionTexts()) Key(text.key)->setEnabled(a.keys);
    Key(FrontKey::On)->setEnabled(a.on);
    actFreeze->setChecked(frozen);
}

void TForm1::ShowDisplay(const LcdBitmap& bitmap) {
    // The display area only: menu bar and status bar keep the system colours.
    const QColor back = ColourOf(bitmap.CurrentBackColor());
    if (canvas_->palette().color(QPalette::Window) != back) {
        QPalette pal = canvas_->palette();
        pal.setColor(QPalette::Window, back);
        canvas_->setPalette(pal);
    }
    // At once, inside the hand-off: every image the session draws reaches the
    // screen (an update's texts are never merged away), and the worker that
    // drew it waits until it has.
    FormPaint();
    if (!session_) return;  // the session is being made
    actCopyText->setEnabled(session_->FrameDrawn());
    announcer_->Changed();
}

void TForm1::ShowPanels(const SessionPanels& panels) {
    SetPanelText(panels_[0], Str(panels.state), true);
    SetPanelText(panels_[4], Str(panels.device), true);
    if (session_) announcer_->Changed();  // panel 0's text is the display's note
}

DisplayRect TForm1::CurrentDisplayRect() const {
    const QWidget* client = centralWidget();
    return DisplayRectFor(client->width(), client->height());
}

QString TForm1::PanelText(int panel) const { return panels_.at(panel)->text(); }

void TForm1::UpdateSizePanels() {
    const DisplayRect r = CurrentDisplayRect();
    SetPanelText(panels_[1], Str(PresetPanelText(Settings().currentPreset)), true);
    SetPanelText(panels_[2], Str(WidthPanelText(r)), true);
    SetPanelText(panels_[3], Str(HeightPanelText(r)), true);
    setToolTip(Str(linamp::HintText(r)));
}

void TForm1::PaintDisplay(QPainter& painter) {
    if (closed_ || !session_) {
        painter.fillRect(canvas_->rect(), canvas_->palette().color(QPalette::Window));
        return;
    }
    // No smoothing, so dots stay blocks. The small image is converted to the
    // window's 32-bit format first: Qt stretches that on this thread, while a
    // 24-bit source goes through a thread-pool path that costs three times
    // the wall time (bench_paint).
    const LcdBitmap& bitmap = session_->Display();
    const QImage image(bitmap.Bits(), LcdBitmap::Width, LcdBitmap::Height, LcdBitmap::Stride,
                       QImage::Format_BGR888);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(canvas_->rect(), image.convertToFormat(QImage::Format_RGB32));
}

void TForm1::FormPaint() {
    if (canvas_->isVisible()) canvas_->repaint();
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    update();  // FormResize: the paint that follows stretches to the new size
    canvas_->update();
    if (!session_ || !presets_) return;
    presets_->Resized(State());
    UpdateSizePanels();
    FrameChanged();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QMainWindow::moveEvent(event);
    FrameChanged();
}

void TForm1::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    FrameChanged();
}

void TForm1::FrameChanged() {
    if (!isVisible() || !presets_) return;
    const QRect f = frameGeometry();
    const QRect g = geometry();
    const FrameMargins seen{g.left() - f.left(), g.top() - f.top(), f.right() - g.right(),
                            f.bottom() - g.bottom()};
    if (seenFrame_ == seen) return;
    seenFrame_ = seen;
    // No frame yet may be a frame still to come: the estimate stays.
    if (seen != FrameMargins{}) {
        const std::optional<WindowGeometry> again =
            presets_->FrameMeasured(seen, State(), screens_());
        const PresetSize least = presets_->LeastSize();
        setMinimumSize(least.width, least.height);
        if (again) {
            SetPlace(*again);
            presets_->Resized(State());
        }
    }
    PlaceBuiltInKeypads(frameGeometry());
}

void TForm1::PlaceBuiltInKeypads(const QRect& frame) {
    if (!keyFormPlace_ || !jKeypadPlace_) return;
    const bool there = keyFormPlace_->AtPlace() && jKeypadPlace_->AtPlace();
    if (const auto at = keypads_->MainFramed(Frame(frame), there))
        for (FramedPlace* keypad : {keyFormPlace_.get(), jKeypadPlace_.get()})
            keypad->MoveTo(QPoint(at->x, at->y));
}

// ---- presets, home and park ----------------------------------------------

MainWindowState TForm1::State() const {
    MainWindowState now = MainWindowState::Normal(x(), y(), {height(), width()});
    now.minimised = isMinimized();
    now.maximised = isMaximized() || isFullScreen();
    const QRect normal = normalGeometry();
    if (!now.Restored() && normal.isValid()) {
        // The normal geometry is the window's own: its frame stands around it.
        const ScreenPoint corner = presets_->FrameCornerAround({normal.x(), normal.y()});
        now.restoredLeft = corner.x;
        now.restoredTop = corner.y;
        now.restoredSize = {normal.height(), normal.width()};
    }
    return now;
}

QSize TForm1::OuterSize() const {
    const FrameRect outer = presets_->Outer(State());
    return {outer.width, outer.height};
}

void TForm1::SetOuterSize(int height, int width) {
    const PresetSize own = presets_->ToolkitSize({height, width});
    resize(own.width, own.height);
}

void TForm1::SetPlace(const WindowGeometry& fit) {
    if (fit.moveTo) move(fit.moveTo->x, fit.moveTo->y);
    resize(fit.size.width, fit.size.height);
    presets_->Applied(State());
}

void TForm1::SelectPreset(int n) {
    if (n < 1 || n > kPresetCount) return;
    for (QAction* a : actPreset) a->setChecked(false);
    actPreset[n - 1]->setChecked(true);
    presets_->Select(n, State());
    UpdateSizePanels();
}

void TForm1::RecallPreset(int n) {
    SetPlace(presets_->Recall(n, State(), screens_()));
    SelectPreset(n);
    FormPaint();
}

void TForm1::ApplyDefaultSize(int n) {
    SetPlace(presets_->ApplyBuiltIn(n, State(), screens_()));
    presets_->Resized(State());  // the current preset takes it
    FormPaint();
}

void TForm1::Park(const FrameRect& mainFrame) {
    const ParkPlaces at = ParkBelow(mainFrame);
    keyFormPlace_->MoveTo(QPoint(at.keypads.x, at.keypads.y));
    jKeypadPlace_->MoveTo(QPoint(at.keypads.x, at.keypads.y));
    waitPlace_->MoveTo(QPoint(at.wait.x, at.wait.y));
    for (QWidget* window : {static_cast<QWidget*>(KeyForm), static_cast<QWidget*>(JKeypad),
                            static_cast<QWidget*>(WaitForm)})
        if (window->isVisible()) window->raise();
}

void TForm1::actParkExecute() {
    Park(Frame(frameGeometry()));
}

void TForm1::actHomeExecute() {
    // The frame's place may reach this window only later: it stands where asked.
    const FrameRect home = AtHome(Frame(frameGeometry()));
    move(home.left, home.top);
    Park(home);
}

// ---- keypads --------------------------------------------------------------

QWidget& TForm1::KeypadOf(Pad which) const {
    return which == Pad::Full ? static_cast<QWidget&>(*KeyForm) : static_cast<QWidget&>(*JKeypad);
}

FramedPlace& TForm1::PlaceOf(Pad which) const {
    return which == Pad::Full ? *keyFormPlace_ : *jKeypadPlace_;
}

void TForm1::ShowKeypadChecks() {
    actKeypad->setChecked(keypads_->Shown(Pad::Full));
    actJKeypad->setChecked(keypads_->Shown(Pad::Basic));
}

void TForm1::ToggleKeypad(Pad which) {
    const Pad otherOne = which == Pad::Full ? Pad::Basic : Pad::Full;
    QWidget& other = KeypadOf(otherOne);
    const KeypadPlacement::Switch change =
        keypads_->Toggle(which, KeypadOf(which).isVisible(), {other.pos().x(), other.pos().y()});
    if (change.moveTo) PlaceOf(which).MoveTo(QPoint(change.moveTo->x, change.moveTo->y));
    KeypadOf(which).setVisible(change.show);
    if (change.hideOther) other.hide();
    ShowKeypadChecks();
}

void TForm1::actKeypadExecute() {
    ToggleKeypad(Pad::Full);
}

void TForm1::actJKeypadExecute() {
    ToggleKeypad(Pad::Basic);
}

// ---- simple commands ------------------------------------------------------

void TForm1::actExitExecute() { close(); }

void TForm1::About1Click() { session_->RunModal([this] { dialogs_.Exec(*HelpDlg); }); }

void TForm1::KeysHelp1Click() { session_->RunModal([this] { dialogs_.Exec(*KeysHelpDlg); }); }

void TForm1::actConfigureConnectionExecute() {
    // Panel 4 follows inside: a dialog asked for under a box runs after it.
    session_->RunModal([this] {
        programLink_.RunDialog(dialogs_, session_->EditSettings());
        session_->SettingsChanged();
    });
}

void TForm1::ShowWindows() {
    show();
    if (const auto shown = keypads_->ShownKeypad()) KeypadOf(*shown).show();
}

void TForm1::BringForward() {
    if (isMinimized()) showNormal();
    show();
    raise();
    activateWindow();
}

// ---- still image ----------------------------------------------------------

void TForm1::actFreezeExecute() {
    // Triggering flipped the mark already; the session's answer is the truth.
    session_->SetFrozen(actFreeze->isChecked());
}

void TForm1::actSaveExecute() {
    session_->SaveStillImage();
}

void TForm1::actCopyTextExecute() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(session_->DisplayText()));
}

// ---- closing --------------------------------------------------------------

void TForm1::closeEvent(QCloseEvent* event) {
    // Held back while a firmware update runs (the session says so once);
    // otherwise every thread is cancelled, joined and the link closed before
    // anything is saved.
    if (!closed_ && !session_->RequestClose()) {
        event->ignore();
        return;
    }
    if (!closed_) {
        closed_ = true;
        StopWebView();
        presets_->Closing(State());
        const KeypadPlacement::Places keypads =
            keypads_->Closing({KeyForm->x(), KeyForm->y()}, {JKeypad->x(), JKeypad->y()});
        session_->SaveSettings(keypads.full, keypads.basic);
    }
    KeyForm->hide();
    JKeypad->hide();
    WaitForm->hide();
    event->accept();
}

}  // namespace linamp
