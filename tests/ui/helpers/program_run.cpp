// The program's real run (app/ui/startup/holvane_run.h) as a process of its own,
// with a person's part played on standard output: every modal dialog is
// reported as "message <instruction>" (a message box, answered OK) or
// "dialog <class>" (accepted), and "window <objectName>" once the main
// window exists. The run ends as the program's does, or when standard input
// closes: then every window is closed as a user closes it.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <string>

#include "app/ui/startup/holvane_run.h"
#include "platform/widgets/modal_dialogs.h"
#include "ui/support/person_output.h"

namespace {

int RunUntilTheEndOrInputEnds() {
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) > 0) return;
        input.setEnabled(false);
        QApplication::closeAllWindows();
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    const widgets::TScopedModalAnswerer answerer(uitest::ReportAndAccept);
    holvane::THolvaneRun run;
    holvane::TStartupSteps steps = run.Steps();
    const auto createMainWindow = steps.CreateMainWindow;
    steps.CreateMainWindow = [createMainWindow] {
        std::unique_ptr<QWidget> window = createMainWindow();
        uitest::Say("window " + window->objectName().toStdString());
        return window;
    };
    steps.RunEventLoop = RunUntilTheEndOrInputEnds;
    const int code = holvane::RunProgram(argc, argv, steps);
    uitest::Say("end");
    return code;
}
