// The program: start-up (app/ui/program_startup.h) with the steps that are
// built so far.
#include <QApplication>
#include <QMainWindow>
#include <memory>

#include "app/ui/network_user.h"
#include "app/ui/program_startup.h"
#include "platform/widgets/bring_to_front.h"

namespace {

// Stands in for the main window until it is built: start-up needs a window
// for its event loop to run until, and for a later copy to bring forward.
std::unique_ptr<QWidget> CreatePlaceholderMainWindow() {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QGuiApplication::applicationDisplayName());
    window->show();
    return window;
}

}  // namespace

int main(int argc, char** argv) {
    holvane::TStartupSteps steps;
    steps.LoginName = [] { return holvane::TBTNetworkUser().UserName(); };
    steps.CreateMainWindow = CreatePlaceholderMainWindow;
    steps.AnswerLaterCopy = widgets::BringToFront;
    steps.RunEventLoop = [] { return QApplication::exec(); };
    return holvane::RunProgram(argc, argv, steps);
}
