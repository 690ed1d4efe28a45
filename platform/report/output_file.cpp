#include "platform/report/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QSaveFile>
#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/report/report_errors.h"

namespace report {

namespace {

[[noreturn]] void CannotWrite(const std::string& path, const std::string& kind) {
    throw EReportOutputError("Cannot write the " + kind + " file " + path);
}

// A reader that goes away while the report is written into its pipe fails
// the write (EPIPE) instead of ending the program with SIGPIPE. The signal is
// blocked on this thread only, and one it raised is taken before unblocking.
class TBrokenPipeGuard {
public:
    TBrokenPipeGuard() {
        sigemptyset(&pipeSignal_);
        sigaddset(&pipeSignal_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSignal_, &previous_);
    }
    ~TBrokenPipeGuard() {
        if (!wasPending_) {
            const timespec noWait{};
            while (sigtimedwait(&pipeSignal_, nullptr, &noWait) == -1 && errno == EINTR) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    TBrokenPipeGuard(const TBrokenPipeGuard&) = delete;
    TBrokenPipeGuard& operator=(const TBrokenPipeGuard&) = delete;

private:
    sigset_t pipeSignal_{};
    sigset_t previous_{};
    bool wasPending_ = false;
};

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = write(fd, content.data(), content.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        content.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// The pipe or device itself takes the bytes. Opened without waiting, a pipe
// with no reader fails (ENXIO) at once; the writes then wait for the reader.
void WriteInPlace(const std::string& path, std::string_view content, const std::string& kind) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) CannotWrite(path, kind);
    bool written = false;
    {
        const TBrokenPipeGuard guard;
        written = fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 && WriteAll(fd, content);
    }
    if (close(fd) != 0 || !written) CannotWrite(path, kind);
}

bool HoldsSomethingElseThanAFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode);
}

}  // namespace

void WriteOutputFile(const std::string& path, std::string_view content, const std::string& kind) {
    if (HoldsSomethingElseThanAFile(path)) {
        WriteInPlace(path, content, kind);
        return;
    }
    QSaveFile file(QString::fromStdString(path));
    const auto size = static_cast<qint64>(content.size());
    // Unbuffered, the count written is what reached the file: a buffered
    // write that the disk cut short can pass for a whole one. commit() moves
    // the new file into place only after its bytes reached the disk; without
    // it the new file is removed.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        file.write(content.data(), size) != size || !file.commit())
        CannotWrite(path, kind);
}

}  // namespace report
