// TForm1: the Firmware update command and what the update shows. The
// transfer itself is RunFirmwareUpdate's; it runs on the controller's worker
// while the connection is updating.
#include <QAction>

#include "core/ProgramLink.h"
#include "core/TForm1.h"
#include "core/UiDialogs.h"
#include "firmware/FirmwareUpdate.h"
#include "protocol/PanelCommand.h"

namespace linamp {

// The window as the update's worker sees it: every call is a hand-off.
class UpdateWindowHost : public UpdateHost {
public:
    UpdateWindowHost(TForm1& form, TFW_UpdateThread& sender) : form_(form), sender_(sender) {}

    void PostProgress(const std::string& text) override { sender_.PostProgress(text); }

    void ShowUpdateError(const std::string& message) override {
        sender_.Synchronize([&] {
            if (!form_.closing_)
                form_.dialogs_.Error(&form_, form_.Caption(), QString::fromStdString(message));
        });
    }

    void ShowLinkError(const std::string& message) override {
        sender_.Synchronize([&] {
            if (form_.closing_) return;
            form_.dialogs_.Error(&form_, form_.Caption(), QString::fromStdString(message));
            // As after a failed connect, Linamp_232 offers its port dialog
            // once the box is closed and the current handler has returned.
            if (form_.profile_.configDialogMessage.empty()) return;
            QMetaObject::invokeMethod(
                &form_,
                [form = &form_] {
                    if (!form->closing_) form->actConfigureConnectionExecute();
                },
                Qt::QueuedConnection);
        });
    }

    bool Pause(std::chrono::milliseconds wait) override { return sender_.SleepFor(wait); }

    void PowerOnPulse() override { form_.Controller().PulseLines(sender_); }

private:
    TForm1& form_;
    TFW_UpdateThread& sender_;
};

void TForm1::actLoadUpdateExecute() {
    if (Controller().State() != ConnectionState::Online || !PollThread()) return;
    Controller().Io().SendCommand(cmd::UpdateRequested);
    const QString path =
        dialogs_.OpenFileName(this, "Open Package file", "Package file (.pk1) (*.pk1)");
    if (path.isEmpty()) {
        Controller().Io().SendCommand(cmd::NormalOperation);
        return;
    }
    // Polling went on behind the dialog; a link lost meanwhile has been reported.
    if (!Controller().StopPolling()) return;
    if (profile_.hasSetTimeouts) {
        try {
            StatusChecker(profile_).Check(
                programLink_.Link().SetTimeouts(kUpdateTimeoutMs, kUpdateTimeoutMs),
                Site::UpdateTimeouts);
        } catch (const FT_Exception& e) {
            // Nothing starts, polling included; Disconnect or ON go on from here.
            dialogs_.Error(this, Caption(), QString::fromStdString(e.what()));
            return;
        }
    }
    const UpdateJob job{path.toStdString(), static_cast<std::uint8_t>(Settings.packageKeyDefault),
                        static_cast<std::uint8_t>(Settings.packageKeyConstant),
                        identificationWait_};
    Controller().BeginUpdate(
        [this, job](TFW_UpdateThread& sender) {
            UpdateWindowHost host(*this, sender);
            RunFirmwareUpdate(Controller().Io(), host, job);
        },
        [this](TFW_UpdateThread& sender) { ShowUpdateProgress(sender); });
}

void TForm1::ShowUpdateProgress(TFW_UpdateThread& sender) {
    if (closing_ || !bitmap_) return;
    bitmap_->BlankMessageRows();
    bitmap_->DrawString(0, 3, kTextStyle, sender.ProgressText.c_str());
    FormPaint();
}

}  // namespace linamp
