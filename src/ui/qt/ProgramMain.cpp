#include "ui/qt/ProgramMain.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>

#include "engine/MainThreadQueue.h"
#include "ui/qt/QueueWaker.h"
#include "ui/qt/SignalExit.h"
#include "ui/qt/instance/SingleInstanceGuard.h"
#include "ui/qt/TForm1.h"
#include "ui/qt/UiDialogs.h"
#include "settings/QSettingsBackend.h"

namespace linamp {
namespace {

// One attempt to end the program for a signal, as Exit would. A box waiting
// for an answer is dismissed first: nobody may be there to answer it, and the
// window does not close under a modal box, and a failing save says so on
// standard error instead. While Exit is disabled (a firmware update runs) the
// boxes are left to the user.
bool EndForSignal(const QPointer<TForm1>& form, bool& closing) {
    if (QWidget* box = QApplication::activeModalWidget()) {
        if (!form || form->actExit->isEnabled()) box->close();
        return false;
    }
    if (!form) return true;  // the window is gone: nothing left to save
    if (closing) return false;
    closing = true;
    form->Session().EndUnattended();
    const bool closed = form->close();
    closing = false;
    // Ends the loop even if some other top-level window is still shown.
    if (closed) QCoreApplication::quit();
    return closed;
}

}  // namespace

int RunProgram(int argc, char** argv, const ProgramProfile& profile,
               const std::function<std::unique_ptr<ProgramLink>()>& makeLink) {
    QApplication app(argc, argv);
    const QString name = QString::fromUtf8(profile.programName.data(),
                                           static_cast<int>(profile.programName.size()));
    QApplication::setApplicationName(name);
    QApplication::setOrganizationName("Kavro");
    // Desktops match the window to its installed desktop entry (and its icon) by this name.
    QGuiApplication::setDesktopFileName(name);

    // Before the guard: once the lock is taken, a signal already ends the program orderly.
    SignalExit signalExit;
    SingleInstanceGuard guard(profile);
    if (!guard.TryAcquire()) {
        guard.NotifyRunningInstance();
        return 0;
    }

    try {
        MainThreadQueue queue;
        QueueWaker waker(queue);
        std::unique_ptr<ProgramLink> link = makeLink();
        std::unique_ptr<SettingsBackend> settings = MakeQSettingsBackend(profile);
        QtDialogs dialogs;
        TForm1 form({profile, queue, *link, *settings, dialogs});
        QObject::connect(&guard, &SingleInstanceGuard::bringForwardRequested, &form,
                         &TForm1::BringForward);
        // The automatic connect runs once, when the message loop takes it.
        QMetaObject::invokeMethod(&form, [&form] { form.actOpenExecute(); }, Qt::QueuedConnection);
        signalExit.Start([window = QPointer<TForm1>(&form), closing = false]() mutable {
            return EndForSignal(window, closing);
        });
        form.ShowWindows();
        app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, name, QString::fromUtf8(e.what()));
        return 1;
    } catch (...) {
        QMessageBox::critical(nullptr, name, QStringLiteral("An unexpected error occurred."));
        return 1;
    }
    return 0;
}

}  // namespace linamp
