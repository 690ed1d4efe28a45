#include "platform/desktop/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <cerrno>

namespace desktop {

namespace {

constexpr char kActivate[] = "activate\n";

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
    const int lock = open(PathOf(".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return true;
    // A lock file planted by somebody else in a shared folder is not ours to trust.
    struct stat facts {};
    if (fstat(lock, &facts) != 0 || facts.st_uid != geteuid()) {
        close(lock);
        return true;
    }
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        const bool anotherCopy = errno == EWOULDBLOCK;
        close(lock);
        if (!anotherCopy) return true;
        AskFirstCopy();
        return false;
    }
    lock_ = lock;
    return true;
}

void TSingleInstance::Listen() {
    // Without the lock the socket's name is not ours to take over.
    if (server_ != nullptr || lock_ < 0) return;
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

// The request fits the socket's buffer, so neither the connection nor the
// write waits for the first copy to read it; a first copy not listening yet
// is simply not asked.
void TSingleInstance::AskFirstCopy() const {
    const std::string path = PathOf(".socket");
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    path.copy(address.sun_path, path.size());
    const int first = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (first < 0) return;
    if (::connect(first, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        (void)!send(first, kActivate, sizeof kActivate - 1, MSG_NOSIGNAL);
    close(first);
}

}  // namespace desktop
