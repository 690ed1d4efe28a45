// The main window's records over a started main data module on the records'
// fixture, with the administrator edition as a real second process.
#include "app/ui/main_window/main_window_data.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "app/records/data/deleted_data_module.h"
#include "app/records/data/sample_data.h"
#include "app/records/data/user_slots.h"
#include "app/ui/application_globals.h"
#include "app/ui/main_window/main_window.h"
#include "engine/components/query_component.h"
#include "engine/components/session_component.h"
#include "platform/desktop/program_settings.h"
#include "records/support/data_module_fixture.h"
#include "report/support/fake_printers.h"
#include "support/helper_process.h"
#include "ui/support/dialog_answers.h"

namespace {

// The helper is a separate executable in the directory that the build passes in as a macro.
// Turning the macro into a std::string first lets + join the two parts.
const std::string kAdministratorEdition = std::string(HOLVANE_TEST_HELPER_DIR) + "/administrator_edition";

// Each test gets a main data module that has already started, so the bodies can use module_
// straight away.
class MainWindowData : public holvane::recordstest::DataModuleTest {
protected:
    // The base prepares the fixture before Start runs the module. The fatal assertion keeps a test
    // body from running over a module whose start failed.
    void SetUp() override {
        DataModuleTest::SetUp();
        Start();
        ASSERT_FALSE(holvane::StartupFailed);
    }
};

TEST_F(MainWindowData, SeesTheMaintenanceLockOnlyWhileAnotherProgramHoldsIt) {
    holvane::TMainWindowData records(*module_);
    zeltra::TZELTRASession& session = module_->HolvaneSession();
    // The two lock settings get unusual values before the first check. A check that changed them
    // for its own attempt and did not put them back would show in the comparisons further down.
    session.SetLockRetryCount(7);
    session.SetLockWaitTime(90);
    EXPECT_FALSE(records.MaintenanceRunning());

    // The check gave the lock back: the administrator edition takes it.
    ostest::HelperProcess administrator(kAdministratorEdition);
    // Waiting for the answer "ok 1" makes sure the other process holds the lock before the next
    // check asks for it.
    ASSERT_EQ(administrator.Ask("hold " + data_.Path()), "ok 1");
    EXPECT_TRUE(records.MaintenanceRunning());
    EXPECT_EQ(session.LockRetryCount(), 7);
    EXPECT_EQ(session.LockWaitTime(), 90);

    // The same records object is asked again after the release, so an answer remembered from the
    // check before would fail here.
    ASSERT_EQ(administrator.Ask("release"), "ok 1");
    EXPECT_FALSE(records.MaintenanceRunning());
}

TEST_F(MainWindowData, TellsTheDataFolderAndRebuildsTheDayListForTheRights) {
    holvane::TMainWindowData records(*module_);
    EXPECT_EQ(records.DataFolder(), data_.Path() + "/");
    // UserRights is a global shared with the other tests, so its value is kept here and put back
    // as soon as the query has been rebuilt.
    const int32_t rights = holvane::UserRights;
    holvane::UserRights = 0x4000;
    records.RebuildDayListQuery();
    holvane::UserRights = rights;
    // The query is read after the rights are back at their old value. What is checked is therefore
    // the text that the rebuild left in the component, and that it was left prepared.
    zeltra::TZELTRAQuery& dayView = *module_->Query("qryDayView");
    EXPECT_TRUE(dayView.Prepared());
    EXPECT_NE(dayView.SQL().Text().find("T.EmpID >= 0"), std::string::npos) << dayView.SQL().Text();
}

// The main window over the started module, started by the fixture's
// employee user, with the first tick driven by the test.
class MainWindowOnFixture : public MainWindowData {
protected:
    // The user is switched after the base has started the module. The preference row must be in
    // the table before a window activates, because the normal start expects to find the
    // organization's name in OrganizationName.
    void SetUp() override {
        MainWindowData::SetUp();
        holvane::CurrentUser = "employee";
        holvane::AppendRows("HVSession", "HolvaneDatabase", "Prefer",
                            {{{"PreferID", "Organization"}, {"PreferValue", organization_}}});
        records_ = std::make_unique<holvane::TMainWindowData>(*module_);
        // The first tick shows the employee, whose trash reads the deleted entries.
        deleted_ = std::make_unique<holvane::TDeletedDataMod>(private_.Path());
        // Tips are counted instead of shown, so no tip window has to be answered during a test.
        openers_.Tips = [this](QWidget&, const std::string&) { ++tipsShown_; };
    }
    // The order matters: the window was given references to the records and openers, and the
    // records were built over the module, so each goes before what it uses. The globals are put
    // back after the window is gone and before the base ends the module.
    void TearDown() override {
        window_.reset();
        records_.reset();
        deleted_.reset();
        holvane::CurrentUser = user_;
        holvane::UserRights = rights_;
        holvane::OrganizationName = organizationName_;
        MainWindowData::TearDown();
    }

    // Shown, and its first activation has checked the user.
    holvane::TfrmMain& Activated() {
        // The window gets a pointer to this service, so it is static and outlives each window that
        // a test opens.
        static const reporttest::TFakePrinterService noPrinters({});
        window_ = std::make_unique<holvane::TfrmMain>(*records_, openers_, &noPrinters);
        window_->show();
        window_->activateWindow();
        // Accepted, or refused and closed.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window_->Started() || !window_->isVisible(); }));
        return *window_;
    }

    std::unique_ptr<holvane::TMainWindowData> records_;
    std::unique_ptr<holvane::TDeletedDataMod> deleted_;
    holvane::TMainWindowOpeners openers_;
    int tipsShown_ = 0;
    std::unique_ptr<holvane::TfrmMain> window_;
    const std::string organization_ = "Harbour Lights Ltd";

private:
    // These initialisers run when the fixture object is built, before SetUp changes the globals,
    // so TearDown can put back the values from before the test.
    std::string user_ = holvane::CurrentUser;
    int32_t rights_ = holvane::UserRights;
    std::string organizationName_ = holvane::OrganizationName;
};

// The user check at activation passes although the lock is held elsewhere, and it shows no
// message. The lock is looked at in the first tick, which reports it and closes the window while
// the slot is still 0 and no tips have been shown.
TEST_F(MainWindowOnFixture, ABackupElsewhereEndsStartUpAtTheFirstTickWithoutASlot) {
    ostest::HelperProcess administrator(kAdministratorEdition);
    ASSERT_EQ(administrator.Ask("hold " + data_.Path()), "ok 1");
    uitest::DialogAnswers answers;
    holvane::TfrmMain& window = Activated();
    ASSERT_TRUE(window.Started());
    EXPECT_TRUE(answers.Messages.empty());
    window.Timer1Timer();
    EXPECT_EQ(answers.Messages, std::vector<std::string>{
                                    "Holvane access error / A Backup or Restore of the Holvane database or a "
                                    "Data import process is in progress.  Please try again later."});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.UserSlot(), 0);
    EXPECT_EQ(tipsShown_, 0);
}

TEST_F(MainWindowOnFixture, AUserOfAnotherKindOrNoneIsRefusedAtTheFirstActivation) {
    // Each pair holds a user and the start of the message he gets. The comparison cuts the real
    // message to that length, so for the manager the text after his name is left open.
    for (const auto& [user, message] : std::vector<std::pair<std::string, std::string>>{
             {"nobody",
              "Invalid Holvane user / Your Network UserID - nobody - has not been added to Holvane."},
             {"manager", "Invalid Holvane user / Your Network UserID - manager -"}}) {
        holvane::CurrentUser = user;
        uitest::DialogAnswers answers;
        holvane::TfrmMain& window = Activated();
        EXPECT_FALSE(window.Started()) << user;
        ASSERT_EQ(answers.Messages.size(), 1u) << user;
        EXPECT_EQ(answers.Messages[0].substr(0, message.size()), message);
        EXPECT_FALSE(window.isVisible());
        // The window is destroyed before the setting is read, so a state saved while closing or in
        // the destructor would be noticed too.
        window_.reset();
        EXPECT_EQ(desktop::ReadProgramSetting("Initialization", "StartupState"), "") << "nothing saved";
    }
}

TEST_F(MainWindowOnFixture, ANormalStartGivesTheEmployeeHisRightsAndShowsTheTips) {
    uitest::DialogAnswers answers;
    holvane::TfrmMain& window = Activated();
    ASSERT_TRUE(window.Started());
    EXPECT_EQ(holvane::OrganizationName, organization_);
    EXPECT_EQ(holvane::UserAccessType, "E");
    EXPECT_EQ(holvane::UserRights, holvane::PrefEmpSecLevel);
    window.Timer1Timer();
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(window.UserSlot(), 1);
    // The count includes the slot held by this very window, so it is 1 with nobody else at work
    // and drops to 0 once the window is destroyed.
    EXPECT_EQ(holvane::CountOtherUsers(), 1) << "the slot it holds";
    EXPECT_EQ(tipsShown_, 1);
    EXPECT_EQ(answers.Messages.size(), 1u) << "Printer not detected";
    // Closing a started window writes its placement, in contrast to the refused users above, who
    // leave the setting empty.
    window.close();
    EXPECT_NE(desktop::ReadProgramSetting("Initialization", "StartupState"), "");
    window_.reset();
    EXPECT_EQ(holvane::CountOtherUsers(), 0) << "released";
}

}  // namespace
