// The program's start-up with a main window whose button's handler fails, as
// a process of its own: an error that leaves a handler must not end the
// program. The button is bound as every handler of the program is bound
// (app/ui/guarded_handlers.h). Every modal dialog is reported on standard
// output as the person output does (tests/ui/support/person_output.h); "went
// on" once the event after the failed one has run; "end" with the end of
// the run.
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <memory>
#include <string>

#include "app/ui/guarded_handlers.h"
#include "app/ui/startup/program_startup.h"
#include "platform/rtl/exceptions.h"
#include "platform/widgets/modal_dialogs.h"
#include "ui/support/person_output.h"

int main(int argc, char** argv) {
    const widgets::TScopedModalAnswerer answerer(uitest::ReportAndAccept);
    QPushButton* failing = nullptr;
    holvane::TStartupSteps steps;
    steps.LoginName = [] { return std::string("tester"); };
    steps.CreateMainWindow = [&failing] {
        auto window = std::make_unique<QPushButton>("Save");
        holvane::ConnectGuarded(window.get(), &QPushButton::clicked, window.get(), [] {
            throw rtl::Exception("Cannot create file /no/such/folder/report.pdf.");
        });
        failing = window.get();
        return std::unique_ptr<QWidget>(std::move(window));
    };
    steps.RunEventLoop = [&failing] {
        QTimer::singleShot(0, failing, &QPushButton::click);
        QTimer::singleShot(0, [] {
            uitest::Say("went on");
            QApplication::quit();
        });
        return QApplication::exec();
    };
    const int code = holvane::RunProgram(argc, argv, steps);
    uitest::Say("end");
    return code;
}
