#pragma once
// A main window on a scripted link, with boxes answered by FakeDialogs and
// settings in memory. The test thread is the main thread.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

#include "FakeDialogs.h"
#include "FakeSettingsBackend.h"
#include "ScriptedLink.h"
#include "ui/qt/ProgramLink.h"
#include "ui/qt/QueueWaker.h"
#include "ui/qt/TForm1.h"
#include "display/StatusBarText.h"

namespace linamp::test {

class TestProgramLink : public ProgramLink {
public:
    explicit TestProgramLink(const ProgramProfile& p) : profile_(p) {}
    DeviceLink& Link() override { return link; }
    void ApplySettings(const SettingsValues&) override {}
    bool HasTarget(const SettingsValues&) const override { return hasTarget; }
    std::string DeviceText(const SettingsValues& v) const override {
        return profile_.link == LinkKind::Usb ? UsbPanel4Text(v.ftdiIdEnable, v.ftdiIdString)
                                              : SerialPanel4Text(v.comId);
    }
    void CreateDialog(QWidget* owner) override {
        dialog = new QDialog(owner);
        dialog->setObjectName("dlgLink");
    }
    void RunDialog(UiDialogs& dialogs, SettingsValues&) override { dialogs.Exec(*dialog); }

    ScriptedLink link;
    bool hasTarget = true;
    QDialog* dialog = nullptr;

private:
    const ProgramProfile& profile_;
};

// Serves events and hand-offs until pred holds or the time is up.
inline bool Eventually(const std::function<bool()>& pred, int ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Keeps the event loop turning for ms.
inline void Settle(int ms) {
    Eventually([] { return false; }, ms);
}

struct FormFixture {
    // pulseLength: a device that must see a real ON pulse needs the full 1000 ms.
    explicit FormFixture(
        const ProgramProfile& p, ProgramLink* link = nullptr,
        std::chrono::milliseconds identificationWait = std::chrono::milliseconds(20),
        std::chrono::milliseconds pulseLength = std::chrono::milliseconds(50))
        : profile(p),
          testLink(p),
          programLink(link ? *link : testLink),
          identificationWait_(identificationWait),
          pulseLength_(pulseLength) {
        Create();
    }
    ~FormFixture() {
        if (form && form->isVisible()) form->close();
        form.reset();  // joins every thread: nothing calls the waker after this
    }

    // Closes the window (settings saved) and starts a new one on the stored
    // settings and the screens there are now.
    void Restart() {
        if (form->isVisible()) form->close();
        form.reset();
        Create();
    }

    ScriptedLink& link() { return testLink.link; }
    QAction* Action(const char* name) const { return form->findChild<QAction*>(name); }

    // Answers every query with frame (and records nothing else).
    // frame runs on the poll thread until this fixture has stopped it: what it
    // captures by reference must be declared before the fixture.
    void AnswerQueries(std::function<std::vector<std::uint8_t>()> frame) {
        link().OnWrite = [this, frame](const ScriptedLink::Bytes& written) {
            if (written == ScriptedLink::Bytes(kQueryFrame.begin(), kQueryFrame.end()))
                link().Feed(frame());
        };
    }

    bool Connect() {
        form->actOpen->trigger();
        return Eventually([this] { return form->Session().IsOnline() && form->Session().PollThread(); });
    }

    const ProgramProfile& profile;
    // One large screen: the offscreen platform's own is 800 x 600, smaller
    // than the largest preset.
    std::vector<ScreenArea> screens{{0, 0, 3840, 2160}};
    MainThreadQueue queue;
    // Dies with the fixture, and its notifier with it: a wake-up still pending
    // when a test ends is never delivered to the next test.
    QueueWaker waker{queue};
    FakeDialogs dialogs;
    FakeSettingsBackend settings;
    TestProgramLink testLink;
    ProgramLink& programLink;
    std::unique_ptr<TForm1> form;
    // The windows the desktop was asked to draw the operator to, in order.
    std::vector<QWidget*> alerted;

private:
    void Create() {
        form = std::make_unique<TForm1>(TForm1::Deps{
            profile, queue, programLink, settings, dialogs, std::chrono::milliseconds(2),
            pulseLength_, identificationWait_, [this] { return screens; },
            [this](QWidget& window) { alerted.push_back(&window); }});
    }

    std::chrono::milliseconds identificationWait_, pulseLength_;
};

}  // namespace linamp::test
