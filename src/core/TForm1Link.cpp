// TForm1: connecting, disconnecting, polling and the power-on pulse.
#include <QAction>
#include <QProgressBar>
#include <thread>

#include "core/ProgramLink.h"
#include "core/TForm1.h"
#include "core/TWaitForm.h"
#include "core/UiDialogs.h"
#include "keypad/TJKeypad.h"
#include "keypad/TKeyForm.h"

namespace linamp {

void TForm1::StartWorker(TFW_UpdateThread::Method work, TFW_UpdateThread::Method progress) {
    worker_ = TFW_UpdateThread::Create(queue_, std::move(work), std::move(progress));
}

// ---- connect --------------------------------------------------------------

void TForm1::actOpenExecute() {
    if (WorkerRunning()) return;  // one connect at a time, even from a repeated request
    const QRect frame = frameGeometry();
    WaitForm->move(frame.left() + 8, frame.top() + 50);
    WaitForm->pbWait->setValue(0);
    WaitForm->show();
    actOpen->setEnabled(false);
    actConfigureConnection->setEnabled(false);
    programLink_.ApplySettings(Settings);
    connectHasTarget_ = programLink_.HasTarget(Settings);
    StartWorker([this](TFW_UpdateThread& t) { ConnectLink(t); },
                [this](TFW_UpdateThread& t) { ConnectProgress(t); });
}

void TForm1::ConnectLink(TFW_UpdateThread& sender) {
    DeviceLink& link = programLink_.Link();
    // No device configured: status 1 at once, without the attempts.
    LinkStatus st = status::InvalidHandle;
    for (int attempt = 0; connectHasTarget_ && attempt < 100; ++attempt) {
        st = link.Open();
        sender.PostProgress("RUN");
        if (st == status::Ok) break;
        if (!WaitForm->ShownForWorker()) {
            st = status::Aborted;
            break;
        }
        std::this_thread::sleep_for(connectPause_);
    }
    sender.PostProgress("HALT");
    try {
        checker_.Check(st, Site::ConnectOpen);
        link.Configure(checker_);
        sender.PostProgress("DONE");
    } catch (const FT_Exception& e) {
        sender.PostProgress("EXCEPT");
        sender.Synchronize([this, msg = std::string(e.what())] { ShowLinkError(msg); });
    }
}

void TForm1::ConnectProgress(TFW_UpdateThread& sender) {
    const std::string& text = sender.ProgressText;
    if (text == "RUN") {
        WaitForm->pbWait->setValue(WaitForm->pbWait->value() + 3);
    } else if (text == "HALT") {
        WaitForm->pbWait->setValue(0);
        WaitForm->hide();
    } else if (text == "DONE") {
        if (closing_) return;  // the window is closing: the link is closed after the wait
        SetDisplayOnline();
        actOpen->setEnabled(false);
        actConfigureConnection->setEnabled(false);
        actClose->setEnabled(true);
        actSave->setEnabled(false);
        EnableKeyActions();
        actFreeze->setChecked(false);
        IsOnline = true;
        io_.SendCommand(cmd::NormalOperation);
        StartPolling();
    } else if (text == "EXCEPT") {
        SetDisplayOffline();
        IsOnline = false;
        actOpen->setEnabled(true);
        actConfigureConnection->setEnabled(true);
    }
}

void TForm1::ShowLinkError(const std::string& message) {
    if (closing_) return;
    dialogs_.Error(this, Caption(), QString::fromStdString(message));
    if (!profile_.configDialogMessage.empty()) {
        // The configuration request is handled once the current handler has returned.
        QMetaObject::invokeMethod(
            this, [this] { actConfigureConnectionExecute(); }, Qt::QueuedConnection);
    }
}

// ---- disconnect -----------------------------------------------------------

void TForm1::actCloseExecute() {
    if (PollThread) StopPolling();
    programLink_.Link().Close();
    DisableKeyActions();
    KeyForm->UpdateLamps(0);
    JKeypad->UpdateLamps(0);
    actLoadUpdate->setEnabled(false);
    actFreeze->setEnabled(false);
    actClose->setEnabled(false);
    actOpen->setEnabled(true);
    actConfigureConnection->setEnabled(true);
    IsOnline = false;
    SetDisplayOffline();
    FormPaint();
}

// ---- polling --------------------------------------------------------------

void TForm1::StartPolling() {
    PollThread = TExecThread::Create(
        queue_, [this](TExecThread& t) { exchange_.tmrQueryTimer(t); },
        [this](TExecThread& t) { ShowQueryResult(t); },
        [this](TExecThread& t) { HandleQueryFault(t); });
    actFreeze->setEnabled(IsOnline);
}

void TForm1::StopPolling() {
    std::shared_ptr<TExecThread> thread = std::move(PollThread);
    PollThread.reset();
    PollingStopped();
    if (!thread) return;
    thread->Resume();
    thread->Terminate();
    thread->WaitFor();
}

void TForm1::PollingStopped() {
    // Freeze needs a running polling thread; a frozen mark without one would
    // show a still image that nothing can release.
    actFreeze->setEnabled(false);
    actFreeze->setChecked(false);
}

void TForm1::ShowQueryResult(TExecThread&) {
    PollFlags& flags = exchange_.Flags;
    if (!flags.QueryOk) return;
    const std::uint8_t s = exchange_.Frame.StatusByte;
    KeyForm->UpdateLamps(LampBits(s));
    JKeypad->UpdateLamps(LampBits(s));
    actLoadUpdate->setEnabled(FirmwareUpdateAllowed(s));
    if (bitmap_) bitmap_->DrawScreenFrame(exchange_.Frame);
    FormPaint();
    flags.QueryOk = false;
}

void TForm1::HandleQueryFault(TExecThread& thread) {
    PollFlags& flags = exchange_.Flags;
    if (flags.NoAnswerSeen) {
        flags.NoAnswerSeen = false;
        if (bitmap_) bitmap_->ClearDisplay();
        FormPaint();
        KeyForm->UpdateLamps(0);
        JKeypad->UpdateLamps(0);
        actLoadUpdate->setEnabled(false);
    }
    if (flags.LinkFailed) {
        flags.LinkFailed = false;
        if (!PollThread) return;
        const std::string text = thread.FaultText;
        // The thread is blocked in this hand-off: ask it to stop, never wait.
        PollThread->Terminate();
        PollThread.reset();
        PollingStopped();
        programLink_.Link().CyclePort();
        actCloseExecute();
        if (!closing_) dialogs_.Error(this, Caption(), QString::fromStdString(text));
    }
}

// ---- keys -----------------------------------------------------------------

void TForm1::SendKey(FrontKey key) {
    const ModifierLatch latch = KeyForm->Latch();
    const auto command = ChooseKeyCommand(key, latch);
    if (!command) return;
    io_.SendCommand(command->code);
    if (command->releasesLatch) KeyForm->ReleaseLatch(latch);
}

void TForm1::actOffExecute() {
    if (dialogs_.AskYesNo(this, Caption(), "Do you wish to switch the ORVANT linear off?"))
        io_.SendCommand(cmd::Off);
}

void TForm1::actOnExecute() {
    if (WorkerRunning()) return;
    if (PollThread) StopPolling();
    StartWorker([this](TFW_UpdateThread& t) { PowerOnPulse(t); });
}

void TForm1::PowerOnPulse(TFW_UpdateThread& sender) {
    DeviceLink& link = programLink_.Link();
    (void)link.ClearDtr();
    (void)link.SetRts();
    std::this_thread::sleep_for(pulseLength_);
    (void)link.SetDtr();
    (void)link.ClearRts();
    // Started on the main thread, and only if still online: a disconnect
    // during the pulse must not restart polling on a closed link.
    sender.Synchronize([this] {
        if (!closing_ && IsOnline && !PollThread) StartPolling();
    });
}

}  // namespace linamp
