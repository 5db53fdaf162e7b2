#include "session/TerminalSession.h"

#include <iostream>
#include <utility>

#include "display/BmpWriter.h"
#include "display/DisplayText.h"
#include "display/StatusBarText.h"
#include "firmware/FirmwareUpdate.h"
#include "keypad/LampRules.h"
#include "platform/WholeFile.h"
#include "session/WindowTexts.h"

namespace linamp {

// The update's worker side: every call is a hand-off to the main thread.
class TerminalSession::UpdateHostImpl : public UpdateHost {
public:
    UpdateHostImpl(TerminalSession& session, ConnectionController& controller,
                   TFW_UpdateThread& sender)
        : session_(session), controller_(controller), sender_(sender) {}

    void PostProgress(const std::string& text) override { sender_.PostProgress(text); }

    void ShowUpdateError(const std::string& message, const std::string& reason) override {
        sender_.Synchronize([&] {
            if (session_.closing_) return;
            ModalScope modal(session_);
            session_.view_.ShowBox(BoxKind::Error, message, reason);
        });
    }

    void ShowLinkError(const std::string& message) override {
        // Asked here, on the worker whose call failed; the box gets a copy.
        const std::string why = Describe(controller_.Io().Link().LossReason());
        sender_.Synchronize([&] {
            if (session_.closing_) return;
            {
                ModalScope modal(session_);
                session_.view_.ShowBox(BoxKind::Error, message, why);
            }
            // As after a failed connect, Linamp_232 offers its port dialog
            // once the box is closed and the current handler has returned.
            if (session_.profile_.configDialogMessage.empty()) return;
            session_.LaterWhenFree([s = &session_] {
                if (!s->closing_) s->view_.RunConnectionDialog();
            });
        });
    }

    bool Pause(std::chrono::milliseconds wait) override { return sender_.SleepFor(wait); }

    void PowerOnPulse() override { controller_.PulseLines(sender_); }

private:
    TerminalSession& session_;
    ConnectionController& controller_;
    TFW_UpdateThread& sender_;
};

TerminalSession::TerminalSession(const SessionDeps& deps)
    : profile_(deps.profile),
      target_(deps.target),
      view_(deps.view),
      store_(deps.profile, deps.settings),
      identificationWait_(deps.identificationWait),
      note_(deps.note) {
    store_.Load(settings_);
    if (settings_.currentPreset < 1 || settings_.currentPreset > kPresetCount)
        settings_.currentPreset = profile_.fallbackPresetItem;
    SetDisplayColour(profile_.offlineBackColor);
    keypad_.SetOnChange([this] { view_.ShowKeypads(); });
    controller_ = std::make_unique<ConnectionController>(
        profile_, deps.queue, target_.Link(), static_cast<ConnectionView&>(*this), deps.timing);
    StateChanged();
}

TerminalSession::~TerminalSession() {
    // Hand-offs served while the threads end show nothing more.
    closing_ = true;
    controller_.reset();
    keypad_.SetOnChange({});
}

// ---- what the view is told --------------------------------------------------

SessionPanels TerminalSession::Panels() const {
    return {Panel0Text(Panel0Now()), target_.DeviceText(settings_)};
}

Panel0 TerminalSession::Panel0Now() const {
    if (!controller_) return Panel0::OffLine;
    return Panel0State(controller_->IsOnline(), controller_->Frozen(), controller_->Silent());
}

void TerminalSession::UpdatePanels() {
    const SessionPanels panels = Panels();
    if (panelsShown_ == panels) return;
    panelsShown_ = panels;
    view_.ShowPanels(panels);
}

void TerminalSession::SettingsChanged() {
    UpdatePanels();
}

void TerminalSession::StateChanged() {
    if (!controller_) return;
    const ActionStates actions = controller_->Actions();
    const bool frozen = controller_->Frozen();
    if (actionsShown_ != actions || frozenShown_ != frozen) {
        actionsShown_ = actions;
        frozenShown_ = frozen;
        view_.ShowActions(actions, frozen);
    }
    if (const bool held = !MayEndSession(); held != endHeld_) {
        endHeld_ = held;
        view_.HoldSessionEnd(held ? SessionEndHeldText() : "");
    }
    UpdatePanels();
}

const std::string& TerminalSession::DisplayText() const {
    const Panel0 state = Panel0Now();
    const std::string note = state == Panel0::OnLine ? std::string() : Panel0Text(state);
    if (text_.cells != bitmap_.CellRevision() || text_.note != note) {
        text_.cells = bitmap_.CellRevision();
        text_.note = note;
        text_.text = linamp::DisplayText(bitmap_, note);
    }
    return text_.text;
}

void TerminalSession::SetDisplayColour(std::uint32_t back) {
    frameDrawn_ = false;
    bitmap_.SetColors(back, profile_.foreColor);
    bitmap_.ClearDisplay();
    Redraw();
}

void TerminalSession::Redraw() {
    frameOnScreen_ = false;
    view_.ShowDisplay(bitmap_);
}

void TerminalSession::Lamps(std::uint8_t lampBits) {
    // Once per alarm: the AL lamp coming on, also after it went dark (a new
    // alarm, a silence, a reconnect); a lamp that stays lit asks no more.
    const bool alarmRises = AlarmLit(lampBits) && !AlarmLit(keypad_.LampBits());
    // The model tells the view only when the lamps change.
    keypad_.SetLampBits(lampBits);
    if (alarmRises) view_.RequestAttention();
}

void TerminalSession::Wait(WaitState wait) {
    if (wait == wait_) return;
    wait_ = std::move(wait);
    view_.ShowWait(wait_);
}

void TerminalSession::ErrorLater(const std::string& message, bool thenConfigure,
                                 const std::string& informative) {
    LaterWhenFree([this, message, thenConfigure, informative] {
        if (closing_) return;
        {
            ModalScope modal(*this);
            view_.ShowBox(BoxKind::Error, message, informative);
        }
        // The front end runs the dialog through RunModal.
        if (thenConfigure && !closing_) view_.RunConnectionDialog();
    });
}

void TerminalSession::LaterWhenFree(std::function<void()> job) {
    view_.Later([this, job = std::move(job)]() mutable {
        if (modal_ > 0)
            deferred_.push_back(std::move(job));
        else
            job();
    });
}

TerminalSession::ModalScope::ModalScope(TerminalSession& session) : session_(session) {
    if (session_.modal_++ == 0) session_.view_.ShowModal(true);
}

TerminalSession::ModalScope::~ModalScope() {
    if (--session_.modal_ > 0) return;
    session_.view_.ShowModal(false);
    // What waited for the box goes on after the handler that showed it.
    for (auto& job : std::exchange(session_.deferred_, {})) session_.LaterWhenFree(std::move(job));
}

void TerminalSession::RunModal(const std::function<void()>& dialog) {
    // Asked for through a message served by a box's loop: after that box.
    if (ModalUp()) {
        deferred_.push_back([this, dialog] { RunModal(dialog); });
        return;
    }
    ModalScope modal(*this);
    dialog();
}

// ---- connect and disconnect ---------------------------------------------------

void TerminalSession::Connect() {
    // Also reached from the start-up request, which no disabled action stops.
    if (State() != ConnectionState::Offline || ModalUp()) return;
    abort_->store(false);
    view_.PlaceWaitWindow();
    Wait({true, 0, {}});
    target_.ApplySettings(settings_);
    controller_->Connect(
        target_.HasTarget(settings_), [abort = abort_] { return abort->load(); },
        target_.NoTargetReason());
}

void TerminalSession::AbortConnect() {
    abort_->store(true);
    Wait({});
}

void TerminalSession::ConnectProgress(ConnectStep step) {
    switch (step) {
        case ConnectStep::Attempt:
            if (wait_.shown) Wait({true, std::min(wait_.percent + 1, 100), wait_.reason});
            break;
        case ConnectStep::Halt:
            Wait({});
            break;
        case ConnectStep::Online:
            SetDisplayColour(profile_.onlineBackColor);
            break;
        case ConnectStep::Failed:
            SetDisplayColour(profile_.offlineBackColor);
            break;
    }
}

void TerminalSession::ShowAttemptFailure(const OpenFailure& why) {
    if (wait_.shown) Wait({true, wait_.percent, why.reason});
}

void TerminalSession::ShowLinkError(const std::string& message, const OpenFailure& why) {
    // The port dialog follows the box (Linamp_232 only).
    ErrorLater(message, !profile_.configDialogMessage.empty(), Describe(why));
}

void TerminalSession::Disconnect() {
    controller_->Disconnect();
}

void TerminalSession::ShowOffline() {
    Lamps(0);
    Wait({});
    SetDisplayColour(profile_.offlineBackColor);
}

void TerminalSession::ShowLinkLost(const std::string& message, const OpenFailure& why) {
    ErrorLater(message, false, Describe(why));
}

void TerminalSession::ShowUnexpected(const std::string& message) {
    ErrorLater(message);
}

// ---- polling ------------------------------------------------------------------

void TerminalSession::ShowQueryResult(const ScreenFrame& frame) {
    // The same reply again draws the same pixels: nothing to repaint.
    if (frameOnScreen_ && frame.StatusByte == shownFrame_.StatusByte &&
        frame.ReceiveBuffer == shownFrame_.ReceiveBuffer)
        return;
    shownFrame_ = frame;
    Lamps(LampBits(frame.StatusByte));
    bitmap_.DrawScreenFrame(frame);
    frameDrawn_ = true;
    view_.ShowDisplay(bitmap_);
    frameOnScreen_ = true;
}

void TerminalSession::ShowSilence() {
    frameDrawn_ = false;
    bitmap_.ClearDisplay();
    Redraw();
    Lamps(0);
}

// ---- keys ---------------------------------------------------------------------

void TerminalSession::SendKey(FrontKey key) {
    if (!Actions().keys || ModalUp()) return;
    const ModifierLatch latch = keypad_.Latch();
    const auto command = ChooseKeyCommand(key, latch);
    if (!command) return;
    controller_->SendKey(command->code);
    if (command->releasesLatch) keypad_.ReleaseLatch(latch);
}

void TerminalSession::PowerOn() {
    if (!Actions().on || ModalUp()) return;
    controller_->PowerOn();
}

void TerminalSession::AskOff() {
    if (!IsOnline() || !Actions().keys || ModalUp()) return;
    bool yes;
    {
        ModalScope modal(*this);
        yes = view_.AskYesNo("Do you wish to switch the ORVANT linear off?");
    }
    if (!yes) return;
    // The question waited on the operator: the link may be gone by now.
    if (IsOnline() && Actions().keys) controller_->SendKey(cmd::Off);
}

// ---- still image --------------------------------------------------------------

void TerminalSession::SetFrozen(bool frozen) {
    controller_->SetFrozen(frozen);
    // A refused change still answers the view's mark with the truth.
    frozenShown_.reset();
    StateChanged();
}

void TerminalSession::SaveStillImage() {
    if (!Actions().save || ModalUp()) return;
    ModalScope modal(*this);
    const std::string name =
        view_.AskSaveFile("Save STILL IMAGE as", "Bitmap file (.bmp) (*.bmp)", "bmp");
    if (name.empty() || closing_) return;
    std::string error;
    if (!WriteWholeFile(name, EncodeBmp(bitmap_), error))
        view_.ShowBox(BoxKind::Error, "Cannot write " + name + ".\n" + error);
}

// ---- firmware update -----------------------------------------------------------

void TerminalSession::LoadUpdate() {
    if (State() != ConnectionState::Online || !Polling() || !Actions().loadUpdate || ModalUp())
        return;
    controller_->Send(cmd::UpdateRequested);
    std::string path;
    {
        ModalScope modal(*this);
        path = view_.AskOpenFile("Open Package file", "Package file (.pk1) (*.pk1)");
    }
    // The dialog served events: polling went on behind it, and a link lost
    // meanwhile has been reported.
    if (State() != ConnectionState::Online) return;
    if (path.empty()) {
        controller_->Send(cmd::NormalOperation);
        return;
    }
    if (!controller_->StopPolling()) return;
    if (profile_.hasSetTimeouts) {
        try {
            StatusChecker(profile_).Check(
                target_.Link().SetTimeouts(kUpdateTimeoutMs, kUpdateTimeoutMs),
                Site::UpdateTimeouts);
        } catch (const FT_Exception& e) {
            // Nothing starts, polling included; Disconnect or ON go on from here.
            ModalScope modal(*this);
            view_.ShowBox(BoxKind::Error, e.what());
            return;
        }
    }
    const UpdateJob job{path, static_cast<std::uint8_t>(settings_.packageKeyDefault),
                        static_cast<std::uint8_t>(settings_.packageKeyConstant),
                        identificationWait_};
    ConnectionController& controller = *controller_;
    controller.BeginUpdate(
        [this, &controller, job](TFW_UpdateThread& sender) {
            UpdateHostImpl host(*this, controller, sender);
            RunFirmwareUpdate(controller.Io(), host, job);
        },
        [this](TFW_UpdateThread& sender) { ShowUpdateText(sender.ProgressText); });
}

void TerminalSession::ShowUpdateText(const std::string& text) {
    if (closing_) return;
    bitmap_.BlankMessageRows();
    bitmap_.DrawString(0, 3, kTextStyle, text.c_str());
    Redraw();
}

// ---- closing -------------------------------------------------------------------

void TerminalSession::ShutdownDue() {
    // Inside the update worker's last hand-off: the close, which joins that
    // worker, comes after it.
    LaterWhenFree([this] {
        if (!closing_) view_.CloseNow();
    });
}

bool TerminalSession::RequestClose() {
    if (closing_) return true;
    const bool toldBefore = controller_->ShutdownPending();
    if (!controller_->Shutdown()) {
        // Shown after this close has returned: a close asked for while the
        // box is open (the update being over) must not be nested in this one.
        if (!toldBefore)
            LaterWhenFree([this] {
                const std::string name(profile_.programName);
                ModalScope modal(*this);
                view_.ShowBox(BoxKind::Information, "A firmware update is running.\n" + name +
                                                        " closes as soon as it is over.");
            });
        return false;
    }
    closing_ = true;
    return true;
}

void TerminalSession::SaveSettings(std::optional<KeypadPlace> fullKeypad,
                                   std::optional<KeypadPlace> basicKeypad) {
    SettingsError error;
    if (store_.Save(settings_, fullKeypad, basicKeypad, &error)) return;
    if (!unattended_) {
        ModalScope modal(*this);
        view_.ShowBox(BoxKind::Error, error.text, error.reason);
        return;
    }
    std::string line = error.text;
    if (!error.reason.empty()) line += " " + error.reason + ".";
    if (note_)
        note_(line);
    else
        std::cerr << profile_.programName << ": " << line << std::endl;
}

}  // namespace linamp
