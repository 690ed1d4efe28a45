#pragma once
// One run of the program: what start-up creates beyond the toolkit's own
// objects -- the records' view of the windows, the two data modules, the
// main window's records and the tips' preferences -- and the steps of
// start-up that create them (program_startup.h). The program's main() runs
// these steps; a test may replace the event loop's step with its own.
// Everything here goes after the main window, in reverse order of creation.
#include <functional>
#include <memory>

#include "app/records/preferences/stored_user_preferences.h"
#include "app/ui/startup/program_startup.h"
#include "app/ui/startup/records_ui.h"

namespace holvane {

class TDeletedDataMod;
class THolvaneDataMod;
class TMainWindowData;

struct TMainWindowOpeners;

// The windows of the layers above this one (reports) that the main window
// opens, added to its openers with the run's preferences.
using TMoreOpeners = std::function<void(TMainWindowOpeners& openers, IUserPreferences& preferences)>;

class THolvaneRun {
public:
    explicit THolvaneRun(TMoreOpeners moreOpeners = {});
    ~THolvaneRun();
    THolvaneRun(const THolvaneRun&) = delete;
    THolvaneRun& operator=(const THolvaneRun&) = delete;

    // Every step set; RunEventLoop runs the application's event loop.
    TStartupSteps Steps();

private:
    void CreateMainDataModule();
    void CreateDeletedDataModule();
    std::unique_ptr<QWidget> CreateMainWindow();

    TRecordsUi recordsUi_;
    std::unique_ptr<THolvaneDataMod> mainData_;
    std::unique_ptr<TDeletedDataMod> deletedData_;
    std::unique_ptr<TMainWindowData> windowRecords_;
    TStoredUserPreferences preferences_;
    TMoreOpeners moreOpeners_;
};

}  // namespace holvane
