// Running copies of the program, each a process of its own, on one data
// folder: the user slots by which a copy counts the others, and the lock
// on all the Prefer rows that one copy editing preferences takes.
#include <gtest/gtest.h>

#include <stdexcept>

#include "app/records/data/main_data_module.h"
#include "app/records/data/table_registry.h"
#include "app/records/data/user_slots.h"
#include "app/records/preferences/preference_list.h"
#include "engine/components/engine_component.h"
#include "engine/components/session_component.h"
#include "engine/components/table_component.h"
#include "records/support/preference_data.h"
#include "records/support/running_program.h"
#include "support/helper_process.h"

namespace holvane::recordstest {
namespace {

const std::string kCopy = std::string(HOLVANE_TEST_HELPER_DIR) + "/records_copy";

class ProgramCopies : public PreferenceStoreTest {
protected:
    void SetUp() override {
        PreferenceStoreTest::SetUp();
        employees_ = &connection_->LiveComponent("tblEmps");
        for (ostest::HelperProcess* copy : {&b_, &c_}) ASSERT_EQ(copy->Ask("open " + data_.Path()), "ok");
    }

    zeltra::TZELTRASession& Session() const { return zeltra::GlobalEngine->GetSession(kFixtureSession); }

    zeltra::TZELTRATable* employees_ = nullptr;
    ostest::HelperProcess b_{kCopy};
    ostest::HelperProcess c_{kCopy};
};

TEST_F(ProgramCopies, TheSlotsOfTheOtherCopiesAreCountedAndPassedOver) {
    ASSERT_EQ(b_.Ask("slot"), "ok 1");
    ASSERT_EQ(c_.Ask("slot"), "ok 2");
    EXPECT_EQ(CountOtherUsers(*employees_), 2);
    // The data module asks the same of its "tblEmps" unless told otherwise.
    EXPECT_EQ(TMainDataOptions{}.CountOtherUsers(), 2);
    EXPECT_EQ(AcquireUserSlot(*employees_), 3);
    EXPECT_EQ(b_.Ask("count"), "ok 3");  // its own among them

    ReleaseUserSlot(*employees_, 3);
    EXPECT_EQ(b_.Ask("count"), "ok 2");
    ASSERT_EQ(c_.Ask("release 2"), "ok");
    EXPECT_EQ(CountOtherUsers(*employees_), 1);
    EXPECT_EQ(AcquireUserSlot(*employees_), 2);
}

TEST_F(ProgramCopies, TheSlotOfACopyThatWasKilledIsFreeAgain) {
    ASSERT_EQ(b_.Ask("slot"), "ok 1");
    ASSERT_EQ(c_.Ask("slot"), "ok 2");
    b_.Kill();
    EXPECT_EQ(CountOtherUsers(*employees_), 1);
    EXPECT_EQ(AcquireUserSlot(*employees_), 1);
    EXPECT_EQ(c_.Ask("count"), "ok 2");
}

TEST_F(ProgramCopies, TheSessionsLockSettingsAreBackAfterEveryProbe) {
    Session().SetLockRetryCount(7);
    Session().SetLockWaitTime(150);
    ASSERT_EQ(b_.Ask("slot"), "ok 1");
    const auto settingsBack = [&] {
        EXPECT_EQ(Session().LockRetryCount(), 7);
        EXPECT_EQ(Session().LockWaitTime(), 150);
    };
    EXPECT_EQ(AcquireUserSlot(*employees_), 2);
    settingsBack();
    EXPECT_EQ(CountOtherUsers(*employees_), 2);
    settingsBack();
    // A probe on a closed table fails with the framework's error.
    employees_->Close();
    EXPECT_ANY_THROW(CountOtherUsers(*employees_));
    settingsBack();
    EXPECT_ANY_THROW(AcquireUserSlot(*employees_));
    settingsBack();
}

TEST_F(ProgramCopies, LockAllWhileAnotherCopyHoldsOneRowLeavesNoRowLocked) {
    PutPreferRow("RecordTime", "0");
    PutPreferRow("UserMonth", "4");
    ASSERT_EQ(b_.Ask("hold UserMonth bob"), "ok 1");
    TPreferenceListClass list;
    list.LoadAll();
    EXPECT_FALSE(list.LockAll("ann"));
    EXPECT_EQ(
        notices_.Take(),
        std::vector<std::string>{"Record lock error | The Preferences record is already locked by bob.  You "
                                 "may view the information but may not save any changes.\r\rPlease try your "
                                 "update again later. | 2 | 7100"});
    EXPECT_EQ(PreferRow("RecordTime"), "0|");
    EXPECT_EQ(PreferRow("UserMonth"), "4|bob");
    EXPECT_FALSE(connection_->Database().InTransaction());

    // Once the other copy lets go, the rows are this copy's until it unlocks them.
    ASSERT_EQ(b_.Ask("let UserMonth bob"), "ok 1");
    TPreferenceListClass later;
    later.LoadAll();
    ASSERT_TRUE(later.LockAll("ann"));
    EXPECT_EQ(PreferRow("RecordTime"), "0|ann");
    EXPECT_EQ(PreferRow("UserMonth"), "4|ann");
    EXPECT_EQ(PreferRow("UserDay"), "none");
    EXPECT_EQ(b_.Ask("hold UserMonth bob"), "ok 0");
    EXPECT_TRUE(later.UnlockAll("ann"));
    EXPECT_EQ(PreferRow("UserMonth"), "4|");
}

// The program's data module beside a copy made as the helpers make theirs:
// both take their locks in the program's lock file.
using ProgramBesideACopy = RunningProgramTest;

TEST_F(ProgramBesideACopy, TheDataModuleSeesTheSlotTheOtherCopyTookInTheProgramsLockFile) {
    ostest::HelperProcess other(kCopy);
    ASSERT_EQ(other.Ask("open " + data_.Path()), "ok");
    ASSERT_EQ(other.Ask("slot"), "ok 1");
    EXPECT_EQ(CountOtherUsers(*FindTableComponent("tblEmps")), 1);
    EXPECT_EQ(AcquireUserSlot(*FindTableComponent("tblEmps")), 2);
    EXPECT_EQ(other.Ask("count"), "ok 2");
}

}  // namespace
}  // namespace holvane::recordstest
