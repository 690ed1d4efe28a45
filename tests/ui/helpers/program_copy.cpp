// A copy of the program for tests of running copies: the program's start-up
// with a main window that reports itself on standard output. Writes
// "started <user>" once its main window exists and "activate" each time a
// later copy asks it to come forward; ends when its standard input closes.
// The option --as-uid=<n> makes it that user (and group) first, which only
// root may ask; it then ends at once with exit code 3 when it cannot.
#include <unistd.h>

#include <QApplication>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/ui/application_globals.h"
#include "app/ui/startup/network_user.h"
#include "app/ui/startup/program_startup.h"
#include "support/other_user.h"

namespace {

void Say(const std::string& line) {
    const std::string text = line + "\n";
    if (write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::_Exit(4);
}

// Runs until standard input ends.
int RunUntilInputEnds() {
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    return QApplication::exec();
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.starts_with("--as-uid=") && !ostest::BecomeUser(std::stoul(argument.substr(9))))
            return 3;
    }
    holvane::TStartupSteps steps;
    steps.LoginName = [] { return holvane::TBTNetworkUser().UserName(); };
    steps.CreateMainWindow = [] {
        auto window = std::make_unique<QWidget>();
        window->show();
        Say("started " + holvane::CurrentUser);
        return window;
    };
    steps.AnswerLaterCopy = [](QWidget&) { Say("activate"); };
    steps.RunEventLoop = RunUntilInputEnds;
    return holvane::RunProgram(argc, argv, steps);
}
