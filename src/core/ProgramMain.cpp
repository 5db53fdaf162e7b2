/*
 * Runs a program from start to exit: it sets up Qt, lets only the first instance go on, builds the
 * link, settings and main window, and stays in the event loop. Calls meant for the main thread
 * come through the queue, whose waker posts a drain to the application object. A later instance
 * notifies the running one and returns 0.
 */
#include "core/ProgramMain.h"

#include <QApplication>
#include <QMessageBox>

#include "core/engine/MainThreadQueue.h"
#include "core/instance/SingleInstanceGuard.h"
#include "core/TForm1.h"
#include "core/UiDialogs.h"
#include "settings/QSettingsBackend.h"

namespace linamp {

int RunProgram(int argc, char** argv, const ProgramProfile& profile,
               const std::function<std::unique_ptr<ProgramLink>()>& makeLink) {
    QApplication app(argc, argv);
    const QString name = QString::fromUtf8(profile.programName.data(),
                                           static_cast<int>(profile.programName.size()));
    QApplication::setApplicationName(name);
    QApplication::setOrganizationName("Kavro");

    SingleInstanceGuard guard(profile);
    if (!guard.TryAcquire()) {
        guard.NotifyRunningInstance();
        return 0;
    }

    try {
        // The form is given references to the queue, link, settings and dialogs, so they are
        // declared before it: locals are destroyed in reverse order, and the form goes first.
        MainThreadQueue queue;
        queue.SetWaker([&app, &queue] {
            QMetaObject::invokeMethod(&app, [&queue] { queue.Drain(); }, Qt::QueuedConnection);
        });
        std::unique_ptr<ProgramLink> link = makeLink();
        std::unique_ptr<SettingsBackend> settings = MakeQSettingsBackend(profile);
        QtDialogs dialogs;
        TForm1 form({profile, queue, *link, *settings, dialogs});
        QObject::connect(&guard, &SingleInstanceGuard::bringForwardRequested, &form,
                         &TForm1::BringForward);
        // The automatic connect runs once, when the message loop takes it.
        QMetaObject::invokeMethod(&form, [&form] { form.actOpenExecute(); }, Qt::QueuedConnection);
        form.ShowWindows();
        app.exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, name, QString::fromUtf8(e.what()));
    }
    return 0;
}

}  // namespace linamp
