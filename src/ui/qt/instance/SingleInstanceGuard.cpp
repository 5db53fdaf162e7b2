#include "ui/qt/instance/SingleInstanceGuard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>

#include "platform/UserDirs.h"

namespace linamp {
namespace {

constexpr char kAck[] = "ok\n";
constexpr qint64 kMaxRequest = 256;

QByteArray Request(const ProgramProfile& profile) {
    return QByteArray(profile.bringForwardMessage.data(),
                      static_cast<qsizetype>(profile.bringForwardMessage.size())) +
           '\n';
}

// $XDG_RUNTIME_DIR when set; otherwise Qt makes a private per-user directory
// under the temp dir (mode 0700, ownership checked). As the system names it:
// Qt would turn a folder name that is not UTF-8 into another name, and two
// starts would find no lock to share.
std::string RuntimeDir() {
    const std::string runtime = RuntimeDirectory();
    if (!runtime.empty() && !IsUtf8(runtime)) return runtime;
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return QFile::encodeName(dir.isEmpty() ? QDir::tempPath() : dir).toStdString();
}

int Remaining(const QDeadlineTimer& deadline) {
    return static_cast<int>(std::max<qint64>(0, deadline.remainingTime()));
}

}  // namespace

SingleInstanceGuard::SingleInstanceGuard(const ProgramProfile& profile, QObject* parent)
    : QObject(parent), profile_(profile), dir_(RuntimeDir()) {}

SingleInstanceGuard::~SingleInstanceGuard() {
    // Stop listening before letting go of the lock: once the lock is free a new
    // first instance may create its socket at the same path.
    delete server_;
    server_ = nullptr;
    if (lockFd_ >= 0) ::close(lockFd_);
}

std::string SingleInstanceGuard::LockPath() const {
    return dir_ + '/' + std::string(profile_.mutexName) + ".lock";
}

QString SingleInstanceGuard::ServerName() const {
    const std::string path = Utf8Reachable(dir_ + '/' + std::string(profile_.bringForwardMessage) +
                                           '-' + std::to_string(::getuid()));
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

bool SingleInstanceGuard::TryAcquire() {
    if (lockFd_ >= 0) return true;
    const int fd = ::open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file there is nothing to guard with; run rather than
    // refuse to start.
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error != EWOULDBLOCK;
    }
    lockFd_ = fd;

    // Only the lock holder touches the socket path, so what is there now was
    // left by an instance that died.
    QLocalServer::removeServer(ServerName());
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstanceGuard::OnNewConnection);
    // A server that can't listen only means later starts can't bring us
    // forward; they still end.
    server_->listen(ServerName());
    return true;
}

void SingleInstanceGuard::OnNewConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnRequest(socket); });
        if (socket->bytesAvailable() > 0) OnRequest(socket);
    }
}

void SingleInstanceGuard::OnRequest(QLocalSocket* socket) {
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > kMaxRequest) socket->abort();
        return;
    }
    if (socket->readLine(kMaxRequest) != Request(profile_)) {
        socket->abort();
        return;
    }
    emit bringForwardRequested();
    // Acknowledged only once handled: the second start waits for this.
    socket->write(kAck);
    socket->flush();
    socket->disconnectFromServer();
}

bool SingleInstanceGuard::NotifyRunningInstance(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(ServerName());
    if (!socket.waitForConnected(Remaining(deadline))) return false;
    socket.write(Request(profile_));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(Remaining(deadline))) return false;
    }
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(Remaining(deadline))) return false;
    }
    return socket.readLine() == kAck;
}

}  // namespace linamp
