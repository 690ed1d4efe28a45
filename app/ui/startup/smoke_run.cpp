/*
 * Runs the ordinary start-up with two of its steps replaced, so that no person is needed. The
 * window-creating step also hands the main window to a TSmokeRun, and the event-loop step adds a
 * timer that polls that window. Dialogs go to the same object, which keeps their texts in case the
 * run fails. Once the window is ready the timer's handler saves the picture and closes it, and End
 * turns the outcome into output and an exit code.
 */
#include "app/ui/startup/smoke_run.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "app/ui/guarded_handlers.h"
#include "app/ui/main_window/main_window.h"
#include "platform/widgets/modal_dialogs.h"

namespace holvane {

namespace {

// How often the loop looks whether the first tick has passed.
constexpr int kLookMs = 100;

// One line per dialog.
std::string DialogText(QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) {
        const QString text = box->informativeText();
        QString line = text.isEmpty() ? box->text() : box->text() + " / " + text;
        return line.replace('\n', ' ').toStdString();
    }
    return std::string("dialog ") + dialog.metaObject()->className();
}

class TSmokeRun {
public:
    explicit TSmokeRun(std::string screenshotFile) : screenshotFile_(std::move(screenshotFile)) {}

    // A message box or the tips are answered with their default button; the
    // data-folder dialog would need a person, so it is cancelled.
    void Answer(QDialog& dialog) {
        shown_.push_back(DialogText(dialog));
        // The text just stored doubles as the test for the tips window, so the class name must
        // keep its namespace here.
        if (qobject_cast<QMessageBox*>(&dialog) != nullptr || shown_.back() == "dialog holvane::TfrmTips")
            dialog.accept();
        else
            dialog.reject();
    }

    void Watch(QWidget& window) { window_ = qobject_cast<TfrmMain*>(&window); }

    int RunEventLoop() {
        QTimer look;
        ConnectGuarded(&look, &QTimer::timeout, &look, [this] { LookAtTheWindow(); });
        look.start(kLookMs);
        return QApplication::exec();
    }

    int End(int code) const {
        if (saved_ && code == 0) {
            std::printf("%s\n", screenshotFile_.c_str());
            return 0;
        }
        std::fprintf(stderr, "holvane2 --smoke: the start-up did not reach the main window's first tick\n");
        for (const std::string& text : shown_) std::fprintf(stderr, "%s\n", text.c_str());
        if (!error_.empty()) std::fprintf(stderr, "%s\n", error_.c_str());
        return code == 0 ? 1 : code;
    }

private:
    void LookAtTheWindow() {
        // The timer goes on firing after the picture is taken. Setting handled_ before the grab
        // and the close keeps a later tick, even one from a nested event loop, from doing the work
        // twice.
        if (window_.isNull() || !window_->Started() || window_->FirstActivation() || handled_) return;
        handled_ = true;
        saved_ = window_->grab().save(QString::fromStdString(screenshotFile_), "PNG");
        if (!saved_) error_ = "the screenshot could not be saved as " + screenshotFile_;
        window_->close();
    }

    std::string screenshotFile_;
    // Turns null by itself when the window is destroyed, so a late tick finds nothing to look at.
    QPointer<TfrmMain> window_;
    std::vector<std::string> shown_;
    std::string error_;
    bool handled_ = false;
    bool saved_ = false;
};

}  // namespace

std::optional<std::string> SmokeScreenshotFile(int argc, char** argv) {
    const std::string_view option = kSmokeOption;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == option) return QDir::temp().filePath("holvane2-smoke.png").toStdString();
        // The size test demands at least one character after the "=": "--smoke=a.png" gives
        // "a.png", while a bare "--smoke=" is passed over and the search goes on.
        if (argument.starts_with(option) && argument.size() > option.size() + 1 &&
            argument[option.size()] == '=')
            return std::string(argument.substr(option.size() + 1));
    }
    return std::nullopt;
}

int RunSmoke(int& argc, char** argv, TStartupSteps steps, const std::string& screenshotFile) {
    TSmokeRun smoke(screenshotFile);
    const widgets::TScopedModalAnswerer answerer([&smoke](QDialog& dialog) { smoke.Answer(dialog); });
    // Copied before the step is replaced, since the new step calls the old one.
    const auto createMainWindow = steps.CreateMainWindow;
    steps.CreateMainWindow = [&smoke, createMainWindow] {
        std::unique_ptr<QWidget> window = createMainWindow();
        if (window) smoke.Watch(*window);
        return window;
    };
    steps.RunEventLoop = [&smoke] { return smoke.RunEventLoop(); };
    // A start-up that returns 0 without a saved picture still ends with 1; any other code is
    // passed on.
    return smoke.End(RunProgram(argc, argv, steps));
}

}  // namespace holvane
