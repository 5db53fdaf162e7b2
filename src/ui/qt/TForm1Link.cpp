// TForm1: the commands that reach the amplifier, forwarded to the session,
// and what the session shows of the connection.
#include <QAction>
#include <QMetaObject>
#include <QProgressBar>

#include "ui/qt/FramedPlace.h"
#include "ui/qt/ProgramLink.h"
#include "ui/qt/TForm1.h"
#include "ui/qt/TWaitForm.h"
#include "ui/qt/UiDialogs.h"
#include "ui/qt/keypad/TJKeypad.h"
#include "ui/qt/keypad/TKeyForm.h"

namespace linamp {

namespace {
QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
}  // namespace

// ---- commands -----------------------------------------------------------------

void TForm1::actOpenExecute() {
    session_->Connect();
}

// Measured from the window's frame, so the title bar and borders count towards the place worked
// out.
void TForm1::PlaceWaitWindow() {
    const ScreenPoint wait = WaitPlaceOver(Frame(frameGeometry()));
    waitPlace_->MoveTo(QPoint(wait.x, wait.y));
}

void TForm1::actCloseExecute() {
    session_->Disconnect();
}

void TForm1::actLoadUpdateExecute() {
    session_->LoadUpdate();
}

// ---- what the session shows ----------------------------------------------------

void TForm1::ShowWait(const WaitState& wait) {
    // Multiplied before dividing, since whole-number division would drop the fraction first: 50
    // percent of a maximum of 200 is 50 * 200 / 100 = 100, whereas 50 / 100 would give 0.
    WaitForm->pbWait->setValue(wait.percent * WaitForm->pbWait->maximum() / 100);
    // The reason goes in before the window is shown, so it comes up already sized for its text.
    WaitForm->ShowReason(Q(wait.reason));
    WaitForm->SetShown(wait.shown);
}

void TForm1::ShowKeypads() {
    // Gone first when the window goes: the session's last hand-offs may still come.
    for (KeypadWindow* keypad :
         {static_cast<KeypadWindow*>(KeyForm), static_cast<KeypadWindow*>(JKeypad)})
        if (keypad) keypad->Redraw();
}

// Once closed_ is set, a request that still arrives does nothing.
void TForm1::RequestAttention() {
    if (!closed_) alert_(*this);
}

// The informative text is used only for errors; an Information box drops it.
void TForm1::ShowBox(BoxKind kind, const std::string& text, const std::string& informative) {
    if (kind == BoxKind::Information)
        dialogs_.Information(this, Caption(), Q(text));
    else
        dialogs_.Error(this, Caption(), Q(text), Q(informative));
}

bool TForm1::AskYesNo(const std::string& text) {
    return dialogs_.AskYesNo(this, Caption(), Q(text));
}

// A cancelled dialog comes back as an empty string, so the caller must test for that before using
// the path.
std::string TForm1::AskOpenFile(const std::string& title, const std::string& filter) {
    return dialogs_.OpenFileName(this, Q(title), Q(filter)).toStdString();
}

std::string TForm1::AskSaveFile(const std::string& title, const std::string& filter,
                                const std::string& defaultSuffix) {
    return dialogs_.SaveFileName(this, Q(title), Q(filter), Q(defaultSuffix)).toStdString();
}

// Queued even when called from the window's own thread: the job runs from the event loop after the
// caller has returned, never inside this call. Jobs still waiting when the window is destroyed are
// dropped with it.
void TForm1::Later(std::function<void()> job) {
    QMetaObject::invokeMethod(this, std::move(job), Qt::QueuedConnection);
}

}  // namespace linamp
