#include "app/ui/startup/program_startup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <optional>

#include "app/ui/application_globals.h"
#include "app/ui/common/exception_report.h"
#include "app/ui/common/hourglass.h"
#include "app/ui/common/message_box.h"
#include "app/ui/common/screen_scaling.h"
#include "app/ui/common/ui_messages.h"
#include "app/ui/common/vista_fonts.h"
#include "app/ui/guarded_handlers.h"
#include "app/ui/startup/holvane_application.h"
#include "app/ui/startup/run_user_name.h"
#include "platform/datelib/date_library.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/single_instance.h"

namespace holvane {

namespace {

constexpr char kInstanceName[] = "Holvane2";

void RunStep(const std::function<void()>& step) {
    if (step) step();
}

class TScopeExit {
public:
    explicit TScopeExit(std::function<void()> action) : action_(std::move(action)) {}
    ~TScopeExit() { action_(); }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;

private:
    std::function<void()> action_;
};

// The folder of the program file, as the data folder's search and the
// administrator edition find it: without a trailing "/", unless it is the root.
std::string ProgramFolderSetting() {
    std::string folder = QCoreApplication::applicationDirPath().toStdString();
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Names the user of the run, or tells the user why the command line's name
// is refused. Nothing has been written and no window shown before.
bool NameTheUser(const QStringList& arguments, const TStartupSteps& steps) {
    const TRunUserName choice = ChooseRunUserName(arguments, steps.LoginName ? steps.LoginName() : "");
    if (!choice.Accepted) {
        ShowMessageBox(kInvalidUserNameInstruction, InvalidUserNameMessage(choice.Given, choice.Expected),
                       mkError, widgets::mbOK);
        return false;
    }
    CurrentUser = *choice.Accepted;
    return true;
}

// Opens the shared data and the deleted-records tables; false when a fatal
// error stopped either (the user has been told).
bool OpenData(const TStartupSteps& steps) {
    RunStep(steps.CreateMainDataModule);
    if (StartupFailed) return false;
    RunStep(steps.RepaintSplash);
    RunStep(steps.CreateDeletedDataModule);
    // A failure here asked the application to end; with no event loop
    // running yet that request would be lost, so it ends here.
    return !StartupFailed;
}

// Runs a part of start-up. An error it raises and does not handle itself is
// as fatal as one the part reported: it is shown and StartupFailed is set.
bool StartUpPart(const std::function<bool()>& part) {
    try {
        return part();
    } catch (const std::exception& error) {
        ReportException(error);
        StartupFailed = true;
        return false;
    }
}

}  // namespace

int RunProgram(int& argc, char** argv, const TStartupSteps& steps) {
    // Declared first so that it goes last, after every object of the run.
    std::unique_ptr<QApplication> application;
    desktop::TSingleInstance instance(kInstanceName);
    if (!instance.Claim()) return 0;
    if (QCoreApplication::instance() == nullptr)
        application = std::make_unique<THolvaneApplication>(argc, argv);
    QGuiApplication::setApplicationDisplayName("Holvane 2");
    instance.Listen();
    InitFontNames();
    InitScreenDpi();

    // The toolkit has taken its own options out of the command line.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));

    if (!NameTheUser(arguments, steps)) return kExitInvalidUserName;
    StartupFailed = false;
    if (steps.CheckNetworkCaching && !StartUpPart(steps.CheckNetworkCaching))
        return StartupFailed ? kExitStartupFailed : 0;

    std::unique_ptr<QWidget> mainWindow;
    const TScopeExit destroySplash([&steps] { RunStep(steps.DestroySplash); });
    {
        TScopedHourglass hourglass;
        RunStep(steps.ShowSplash);
        if (!StartUpPart([&steps] { return OpenData(steps); })) return kExitStartupFailed;
        // Where the program lives is for the other programs on this computer;
        // failing to store it does not stop this one.
        desktop::WriteProgramSetting("Folders", "HolvaneDir", ProgramFolderSetting());
        ProgramDateFormat = datelib::DateFormat();
        if (!steps.CreateMainWindow) return 0;
        mainWindow = steps.CreateMainWindow();
    }
    if (!mainWindow) return 0;
    ConnectGuarded(&instance, &desktop::TSingleInstance::activationRequested, mainWindow.get(), [&] {
        if (steps.AnswerLaterCopy) steps.AnswerLaterCopy(*mainWindow);
    });
    return steps.RunEventLoop ? steps.RunEventLoop() : 0;
}

}  // namespace holvane
