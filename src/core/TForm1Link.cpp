// TForm1: connecting, disconnecting, polling and the power-on pulse, as the
// window sees them. The transitions themselves are the controller's.
#include <QAction>
#include <QProgressBar>

#include "core/ProgramLink.h"
#include "core/TForm1.h"
#include "core/TWaitForm.h"
#include "core/UiDialogs.h"

namespace linamp {

// ---- connect --------------------------------------------------------------

void TForm1::actOpenExecute() {
    // Also reached from the start-up request, which no disabled action stops.
    if (Controller().State() != ConnectionState::Offline) return;
    const QRect frame = frameGeometry();
    // Placed relative to the main window's frame: with the frame at (100, 200) the wait window
    // goes to (108, 250).
    WaitForm->move(frame.left() + 8, frame.top() + 50);
    WaitForm->pbWait->setValue(0);
    WaitForm->ShowReason({});
    // Must come before Connect: the callback given there reads a window that is not shown as an
    // abort.
    WaitForm->show();
    programLink_.ApplySettings(Settings);
    // A hidden wait window is the operator's abort.
    Controller().Connect(
        programLink_.HasTarget(Settings), [wait = WaitForm] { return !wait->ShownForWorker(); },
        programLink_.NoTargetReason());
}

// Turns the controller's progress words into window changes; an unknown word does nothing. DONE
// and EXCEPT leave the wait window alone, as only HALT hides it here.
void TForm1::ConnectProgress(const std::string& word) {
    if (word == "RUN") {
        WaitForm->pbWait->setValue(WaitForm->pbWait->value() + 3);
    } else if (word == "HALT") {
        WaitForm->pbWait->setValue(0);
        WaitForm->hide();
    } else if (word == "DONE") {
        SetDisplayOnline();
        ApplyActionStates();
        FormPaint();
    } else if (word == "EXCEPT") {
        SetDisplayOffline();
        ApplyActionStates();
    }
}

// The reason goes into the wait window rather than a box, so a failed attempt does not stop for an
// answer.
void TForm1::ShowAttemptFailure(const OpenFailure& why) {
    WaitForm->ShowReason(QString::fromStdString(why.reason));
}

void TForm1::ShowLinkError(const std::string& message, const OpenFailure& why) {
    // The configuration request follows the box (Linamp_232 only).
    ShowErrorLater(message, !profile_.configDialogMessage.empty(), Describe(why));
}

void TForm1::ShowErrorLater(const std::string& message, bool thenConfigure,
                            const std::string& informative) {
    // The texts are captured as QString copies, because the references passed in may be gone by
    // the time the queued call runs. With the form as context, Qt drops the call if the form is
    // destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, text = QString::fromStdString(message), thenConfigure,
         detail = QString::fromStdString(informative)] {
            if (closing_) return;
            dialogs_.Error(this, Caption(), text, detail);
            // closing_ is tested again because the window may have begun to close while the box
            // was open.
            if (thenConfigure && !closing_) actConfigureConnectionExecute();
        },
        Qt::QueuedConnection);
}

// ---- disconnect -----------------------------------------------------------

void TForm1::actCloseExecute() {
    // Changes nothing in the window itself; the lamps, wait window and display are reset in
    // ShowOffline.
    Controller().Disconnect();
}

void TForm1::ShowOffline() {
    keypad_.SetLampBits(0);
    WaitForm->hide();
    SetDisplayOffline();
    FormPaint();
}

void TForm1::ShowLinkLost(const std::string& message) {
    ShowErrorLater(message);
}

void TForm1::ShowUnexpected(const std::string& message) {
    ShowErrorLater(message);
}

// ---- polling --------------------------------------------------------------

void TForm1::ShowQueryResult(const ScreenFrame& frame) {
    // Kept even when there is no bitmap to draw on, so Frame() returns the latest result either
    // way.
    shownFrame_ = frame;
    const std::uint8_t s = frame.StatusByte;
    keypad_.SetLampBits(LampBits(s));
    if (bitmap_) bitmap_->DrawScreenFrame(frame);
    FormPaint();
}

// Clears the picture and the lamps but not shownFrame_, so Frame() still returns the last result
// after the amplifier falls silent.
void TForm1::ShowSilence() {
    if (bitmap_) bitmap_->ClearDisplay();
    FormPaint();
    keypad_.SetLampBits(0);
}

// ---- keys -----------------------------------------------------------------

void TForm1::SendKey(FrontKey key) {
    // The latch is read once, so the one that chose the command is also the one released. When no
    // command fits, nothing is sent and the latch stays; it also stays after a command that does
    // not ask for its release.
    const ModifierLatch latch = keypad_.Latch();
    const auto command = ChooseKeyCommand(key, latch);
    if (!command) return;
    Controller().Io().SendCommand(command->code);
    if (command->releasesLatch) keypad_.ReleaseLatch(latch);
}

void TForm1::actOffExecute() {
    if (dialogs_.AskYesNo(this, Caption(), "Do you wish to switch the ORVANT linear off?"))
        Controller().Io().SendCommand(cmd::Off);
}

void TForm1::actOnExecute() {
    Controller().PowerOn();
}

}  // namespace linamp
