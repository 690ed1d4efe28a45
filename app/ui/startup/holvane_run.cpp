/*
 * Owns the objects of one run and offers their creation as start-up steps. The main data module
 * has to come first: the deleted-records module takes its private folder from it, and the main
 * window's records are built on it. The destructor takes them down in the opposite order.
 */
#include "app/ui/startup/holvane_run.h"

#include <QApplication>
#include <utility>

#include "app/records/data/data_folder.h"
#include "app/records/data/deleted_data_module.h"
#include "app/records/data/main_data_module.h"
#include "app/ui/application_globals.h"
#include "app/ui/main_window/main_window.h"
#include "app/ui/main_window/main_window_data.h"
#include "app/ui/startup/network_caching.h"
#include "app/ui/startup/network_user.h"
#include "app/ui/main_window/preferences_opener.h"
#include "app/ui/startup/splash.h"
#include "app/ui/dialogs/tips_window.h"
#include "platform/widgets/bring_to_front.h"

namespace holvane {

namespace {

// The command-line user that converts the data without a splash window.
constexpr char kConvertOnly[] = "CONVERTONLY";

}  // namespace

// The records' view of the windows is installed before any step can create a data module, so a
// module can already show messages while it opens its data.
THolvaneRun::THolvaneRun(TMoreOpeners moreOpeners) : moreOpeners_(std::move(moreOpeners)) {
    SetRecordsUi(&recordsUi_);
}

// The window's records go before the main data module they were built on. DeletedDataMod is
// cleared before its object is destroyed, so it never points at a dead module, and the view of the
// windows stays installed until both modules are gone.
THolvaneRun::~THolvaneRun() {
    windowRecords_.reset();
    DeletedDataMod = nullptr;
    deletedData_.reset();
    mainData_.reset();
    SetRecordsUi(nullptr);
}

// Three of the steps capture this, so the returned steps must not be run after this object is
// destroyed.
TStartupSteps THolvaneRun::Steps() {
    TStartupSteps steps;
    steps.LoginName = [] { return TBTNetworkUser().UserName(); };
    steps.CheckNetworkCaching = [] { return CheckDataFolderCaching(); };
    steps.ShowSplash = ShowSplash;
    steps.RepaintSplash = RepaintSplash;
    steps.DestroySplash = DestroySplash;
    steps.CreateMainDataModule = [this] { CreateMainDataModule(); };
    steps.CreateDeletedDataModule = [this] { CreateDeletedDataModule(); };
    steps.CreateMainWindow = [this] { return CreateMainWindow(); };
    steps.AnswerLaterCopy = widgets::BringToFront;
    steps.RunEventLoop = [] { return QApplication::exec(); };
    return steps;
}

void THolvaneRun::CreateMainDataModule() {
    TMainDataOptions options;
    options.Places = RunPlaces();
    // RunProgram sets CurrentUser before it runs this step; called earlier, the comparison would
    // miss a conversion run.
    options.ConvertOnly = CurrentUser == kConvertOnly;
    mainData_ = std::make_unique<THolvaneDataMod>(std::move(options));
}

void THolvaneRun::CreateDeletedDataModule() {
    // Dereferences the main data module, so that one must exist; RunProgram does not get here when
    // creating it set StartupFailed.
    deletedData_ = std::make_unique<TDeletedDataMod>(mainData_->PrivateFolder());
    DeletedDataMod = deletedData_.get();
}

std::unique_ptr<QWidget> THolvaneRun::CreateMainWindow() {
    ProgramFolder = WithTrailingSeparator(QCoreApplication::applicationDirPath().toStdString());
    windowRecords_ = std::make_unique<TMainWindowData>(*mainData_);
    TMainWindowOpeners openers;
    openers.Tips = TipsOpener(preferences_);
    openers.ReleaseSplash = ReleaseSplash;
    openers.Preferences = OpenPreferences;
    // Runs after the openers above are set, so the layers above can replace these as well as add
    // their own.
    if (moreOpeners_) moreOpeners_(openers, preferences_);
    auto window = std::make_unique<TfrmMain>(*windowRecords_, std::move(openers));
    window->show();
    // Its first activation completes start-up, also where no window manager
    // activates a new window.
    window->activateWindow();
    return window;
}

}  // namespace holvane
