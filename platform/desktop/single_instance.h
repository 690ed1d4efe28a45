#pragma once
// One running copy of the program per user.
//
// The first copy holds an exclusive lock on "<name>-<uid>.lock" in the
// user's runtime folder ($XDG_RUNTIME_DIR, else the temporary folder) for as
// long as it lives, and listens on the local socket "<name>-<uid>.socket"
// beside it. A later copy of the same user finds the lock taken, tells the
// first copy "activate" and gives way; copies of other users name other
// files and never meet.
//
// Invariants:
// - The kernel drops the lock when its process ends, however it ends, so a
//   copy that crashed never keeps the next one out; the socket it leaves
//   behind is removed by the next first copy before it listens.
// - The lock's descriptor is not inherited by programs the copy starts, so a
//   document viewer that outlives the program holds nothing.
// - Only a process of the same user is listened to.
// - When the lock cannot be taken for any reason other than another copy
//   holding it, the program runs as the first copy rather than not at all.
// - A later copy needs no toolkit: it claims before the application object
//   exists, so it gives way at once.
#include <QObject>
#include <string>

class QLocalServer;

namespace desktop {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(std::string name, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when this process is the user's first copy; false when another
    // copy runs, which has been asked to come forward. Needs no application
    // object.
    bool Claim();
    // The first copy hears later ones from here on; needs the application
    // object.
    void Listen();

signals:
    // A later copy of the same user started; delivered by the event loop.
    void activationRequested();

private:
    void AskFirstCopy() const;
    std::string PathOf(const char* suffix) const;

    std::string name_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
};

}  // namespace desktop
