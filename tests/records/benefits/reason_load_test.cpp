// A reason read from its row: every field and the row's holder, the
// defaults Clear gives back, and the error for a key without a row.
#include <gtest/gtest.h>

#include "app/records/benefits/reason_record.h"
#include "app/records/record_errors.h"
#include "platform/dataset/fields/field.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {
namespace {

class ReasonLoadTest : public SharedDataTest {
protected:
    void SetUp() override {
        SharedDataTest::SetUp();
        reasons_ = &data_->LiveComponent("tblReasons");
    }

    // Borrowed from the shared data, and fetched again in SetUp for each test; the fixture never
    // frees it.
    zeltra::TZELTRATable* reasons_ = nullptr;
};

TEST_F(ReasonLoadTest, LoadReadsEveryFieldAndTheHolder) {
    // The table is left on the name index on purpose. Load must find its row by key all the same,
    // and leave the primary key selected, as checked below.
    reasons_->SetIndexName("ReasonName");
    ASSERT_TRUE(reasons_->FindKey({"Sick"}));
    reasons_->Edit();
    reasons_->FieldByName("PaidFlag").SetAsBoolean(true);
    reasons_->FieldByName("DisplayColor").SetAsInteger(0x0000FF);
    reasons_->FieldByName("LockedBy").SetAsString("bob");
    reasons_->Post();

    TReasonRecClass reason;
    reason.ReasonID = 2;
    reason.Load();
    EXPECT_EQ(reason.Reason, "Sick");
    EXPECT_EQ(reason.ReasonCode, "S");
    EXPECT_TRUE(reason.ActiveFlag);
    EXPECT_TRUE(reason.PaidFlag);
    EXPECT_FALSE(reason.OvertimeFlag);
    EXPECT_FALSE(reason.PolicyFlag());
    EXPECT_EQ(reason.DisplayColor, 0x0000FF);
    EXPECT_EQ(reason.LockedBy(), "bob");
    EXPECT_EQ(reasons_->IndexName(), "");

    // The same object is used again, so values of the previous row, such as the holder bob, must
    // be overwritten and not kept.
    reason.ReasonID = 1;
    reason.Load();
    EXPECT_EQ(reason.Reason, "Vacation");
    EXPECT_TRUE(reason.PolicyFlag());
    EXPECT_EQ(reason.LockedBy(), "");
    EXPECT_FALSE(reason.Modified());
}

TEST_F(ReasonLoadTest, ClearGivesTheDefaultsAndKeepsTheKey) {
    TReasonRecClass reason;
    EXPECT_EQ(reason.ReasonID, 0);
    // The constant is above the int32_t range, so the cast turns it into the negative number with
    // the same bits, -16777208.
    EXPECT_EQ(reason.DisplayColor, static_cast<int32_t>(0xFF000008u));
    EXPECT_EQ(reason.RecordDesc(), "Reason");
    EXPECT_EQ(reason.DataSetName(), "tblReasons");
    reason.ReasonID = 1;
    reason.Load();
    // Clear resets the fields but not the key. ActiveFlag goes back to true, not false, so a
    // cleared record counts as active.
    reason.Clear();
    EXPECT_EQ(reason.ReasonID, 1);
    EXPECT_EQ(reason.Reason, "");
    EXPECT_EQ(reason.ReasonCode, "");
    EXPECT_TRUE(reason.ActiveFlag);
    EXPECT_FALSE(reason.PolicyFlag());
    EXPECT_EQ(reason.DisplayColor, TReasonRecClass::kWindowTextColor);
}

TEST_F(ReasonLoadTest, AKeyWithoutARowIsNotFoundAndKeyZeroReadsNothing) {
    TReasonRecClass reason;
    // With key 0, Load returns without an error and without clearing anything, so a value set
    // beforehand survives. A key other than 0 that has no row raises the error instead.
    reason.Reason = "kept";
    reason.Load();
    EXPECT_EQ(reason.Reason, "kept");
    reason.ReasonID = 9;
    try {
        reason.Load();
        FAIL() << "no error";
    } catch (const ERecNotFoundError& error) {
        EXPECT_STREQ(error.what(), "Could not locate the Reason record for ReasonID 9.");
    }
}

}  // namespace
}  // namespace holvane::recordstest
