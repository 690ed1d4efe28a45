// The main window's records over a started main data module on the records'
// fixture, with the administrator edition as a real second process.
#include "app/ui/main_window_data.h"

#include <gtest/gtest.h>

#include <string>

#include "app/ui/application_globals.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "records/support/data_module_fixture.h"
#include "support/helper_process.h"

namespace {

// The program is looked up in the directory named by the build's macro.
const std::string kAdministratorEdition = std::string(HOLVANE_TEST_HELPER_DIR) + "/administrator_edition";

class MainWindowData : public holvane::recordstest::DataModuleTest {
protected:
    // A failed start ends the test here, before a body can use the module.
    void SetUp() override {
        DataModuleTest::SetUp();
        Start();
        ASSERT_FALSE(holvane::StartupFailed);
    }
};

TEST_F(MainWindowData, SeesTheMaintenanceLockOnlyWhileAnotherProgramHoldsIt) {
    holvane::TMainWindowData records(*module_);
    zeltra::TZELTRASession& session = module_->HolvaneSession();
    // Values that a check would hardly leave by chance, so a change it did not undo is seen below.
    session.SetLockRetryCount(7);
    session.SetLockWaitTime(90);
    EXPECT_FALSE(records.MaintenanceRunning());

    // The check gave the lock back: the administrator edition takes it.
    ostest::HelperProcess administrator(kAdministratorEdition);
    // The answer arrives once the other process has the lock, so the check after it cannot come
    // too early.
    ASSERT_EQ(administrator.Ask("hold " + data_.Path()), "ok 1");
    EXPECT_TRUE(records.MaintenanceRunning());
    EXPECT_EQ(session.LockRetryCount(), 7);
    EXPECT_EQ(session.LockWaitTime(), 90);

    // After the release the same object must report the lock as free again.
    ASSERT_EQ(administrator.Ask("release"), "ok 1");
    EXPECT_FALSE(records.MaintenanceRunning());
}

TEST_F(MainWindowData, TellsTheDataFolderAndRebuildsTheDayListForTheRights) {
    holvane::TMainWindowData records(*module_);
    EXPECT_EQ(records.DataFolder(), data_.Path() + "/");
    const int32_t rights = holvane::UserRights;
    // The rights are changed just for the rebuild and then restored, since other tests share the
    // global.
    holvane::UserRights = 0x4000;
    records.RebuildDayListQuery();
    holvane::UserRights = rights;
    zeltra::TZELTRAQuery& dayView = *module_->Query("qryDayView");
    EXPECT_TRUE(dayView.Prepared());
    // The condition on T.EmpID must be in the rebuilt text; the whole query is printed if it is
    // not.
    EXPECT_NE(dayView.SQL().Text().find("T.EmpID >= 0"), std::string::npos) << dayView.SQL().Text();
}

}  // namespace
