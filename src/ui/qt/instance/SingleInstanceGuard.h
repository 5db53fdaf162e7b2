#pragma once
// One running instance per program and user.
//
// The first instance holds a lock file (flock, so the kernel frees it when the
// process dies, however it dies) and listens on a local socket; a second start
// finds the lock taken, asks the first through the socket to come forward and
// ends. Lock and socket are named after the program's own guard and message
// names, so the two programs never see each other.

#include <QObject>
#include <QString>
#include <string>

#include "profile/ProgramProfile.h"

class QLocalServer;
class QLocalSocket;

namespace linamp {

class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceGuard(const ProgramProfile& profile, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // true: we are the first instance (lock held until destruction, server
    // listening). false: another instance runs; call NotifyRunningInstance()
    // and exit 0.
    bool TryAcquire();

    // Sends the bring-forward request and waits until the running instance has
    // handled it; false if it did not within timeoutMs.
    bool NotifyRunningInstance(int timeoutMs = 2000);

    // Per-user places, under $XDG_RUNTIME_DIR (or Qt's private fallback);
    // the lock file as the system names it (bytes).
    std::string LockPath() const;
    QString ServerName() const;

signals:
    void bringForwardRequested();

private:
    void OnNewConnection();
    void OnRequest(QLocalSocket* socket);

    const ProgramProfile& profile_;
    const std::string dir_;
    int lockFd_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace linamp
