#include "platform/desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>

namespace desktop {

namespace {

constexpr char kActivate[] = "activate\n";
// How long a later copy tries to reach the first one; it gives way either way.
constexpr int kReachFirstCopyMs = 1000;

std::string RuntimeFolder() {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::cleanPath(folder.isEmpty() ? QDir::tempPath() : folder).toStdString();
}

bool SentByThisUser(const QLocalSocket& socket) {
    ucred peer{};
    socklen_t size = sizeof peer;
    return getsockopt(static_cast<int>(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) ==
               0 &&
           peer.uid == geteuid();
}

}  // namespace

TSingleInstance::TSingleInstance(std::string name, QObject* parent)
    : QObject(parent), name_(std::move(name)) {}

TSingleInstance::~TSingleInstance() {
    if (lock_ >= 0) close(lock_);
}

std::string TSingleInstance::PathOf(const char* suffix) const {
    return RuntimeFolder() + "/" + name_ + "-" + std::to_string(geteuid()) + suffix;
}

bool TSingleInstance::Claim() {
    // A lock file planted by somebody else in a shared folder is not ours to trust.
    lock_ = open(PathOf(".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    struct stat facts {};
    if (lock_ < 0 || fstat(lock_, &facts) != 0 || facts.st_uid != geteuid()) return true;
    if (flock(lock_, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return true;
        AskFirstCopy();
        return false;
    }
    AcceptCopies();
    return true;
}

void TSingleInstance::AcceptCopies() {
    const QString socketPath = QString::fromStdString(PathOf(".socket"));
    QLocalServer::removeServer(socketPath);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* copy = server_->nextPendingConnection()) {
            connect(copy, &QLocalSocket::disconnected, copy, &QObject::deleteLater);
            if (!SentByThisUser(*copy)) {
                copy->abort();
                continue;
            }
            auto readRequests = [this, copy] {
                while (copy->canReadLine()) {
                    if (copy->readLine() == kActivate) emit activationRequested();
                }
            };
            connect(copy, &QLocalSocket::readyRead, this, readRequests);
            // A copy that has already gone left its request behind.
            readRequests();
        }
    });
    server_->listen(socketPath);
}

void TSingleInstance::AskFirstCopy() const {
    QLocalSocket first;
    first.connectToServer(QString::fromStdString(PathOf(".socket")));
    if (!first.waitForConnected(kReachFirstCopyMs)) return;
    first.write(kActivate);
    first.waitForBytesWritten(kReachFirstCopyMs);
    first.disconnectFromServer();
}

}  // namespace desktop
