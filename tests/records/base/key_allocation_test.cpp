// Keys from table NextID never at or below the largest key their table holds.
#include <gtest/gtest.h>

#include "app/records/base/key_allocation.h"
#include "app/records/data/sample_data.h"
#include "platform/dataset/fields/field.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {
namespace {

// Sets the NextID rows and the tables they number at odds with one another, then checks the key
// handed out and the row left behind. GetNextID gives the larger of the row's number and one past
// the largest key in use, and stores the number after it; GetMaxID supplies the view of the table
// alone.
class KeyAllocationTest : public SharedDataTest {
protected:
    void SetUp() override {
        SharedDataTest::SetUp();
        nextID_ = &data_->LiveComponent("tblNextID");
    }
    void SetSeries(const std::string& series, int32_t next) {
        // A failed assertion leaves this helper only, not the test that called it.
        ASSERT_TRUE(nextID_->FindKey({series}));
        nextID_->Edit();
        nextID_->FieldByName("NextID").SetAsInteger(next);
        nextID_->Post();
    }
    // The series' row; -1 when there is none.
    int32_t SeriesRow(const std::string& series) {
        return nextID_->FindKey({series}) ? nextID_->FieldByName("NextID").AsInteger() : -1;
    }
    void EmptyTable(const std::string& tableName) {
        // Deleting moves the cursor on to the following row, so the loop reaches the end without a
        // Next.
        auto table = data_->OpenTable(tableName);
        while (!table->Eof()) table->Delete();
    }

    zeltra::TZELTRATable* nextID_ = nullptr;
};

TEST_F(KeyAllocationTest, TheKeyIsPastTheRowAndPastTheLargestKey) {
    SetSeries("Depts", 5);
    for (int32_t id = 3; id <= 9; ++id)
        AppendRows(kFixtureSession, kFixtureDatabase, "Dept",
                   {{{"DeptID", id}, {"DeptName", "D" + std::to_string(id)}}});
    SetSeries("Emps", 12);
    AppendRows(kFixtureSession, kFixtureDatabase, "Employee", {{{"EmpID", 7}, {"LastName", "Gray"}}});
    ASSERT_TRUE(nextID_->FindKey({"Users"}));
    // Removes the row just found, so the series has to be created again by the call under test.
    nextID_->Delete();
    EmptyTable("Users");

    struct Case {
        const char* series;
        int32_t key;
        // Depts: the row says 5 but key 9 is in use, so 10 is given and 11 stored. Emps: the row's
        // 12 is already past key 7 and is given as it stands. Users has neither row nor keys and
        // starts at 1.
        int32_t rowAfter;
    } cases[] = {{"Depts", 10, 11}, {"Users", 1, 2}, {"Emps", 12, 13}, {"Reason", 4, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.series);
        EXPECT_EQ(GetNextID(c.series), c.key);
        EXPECT_EQ(SeriesRow(c.series), c.rowAfter);
    }
}

TEST_F(KeyAllocationTest, TheLargestKeyOfEachSeriesAndOfAnUnknownOne) {
    struct Case {
        const char* series;
        int32_t max;
    } cases[] = {{"Benefit", 1}, {"Depts", 2}, {"Emps", 3}, {"Fields", 1},
                 {"Reason", 3},  {"Users", 3}, {"Other", 3}};
    for (const Case& c : cases) EXPECT_EQ(GetMaxID(c.series), c.max) << c.series;
    EmptyTable("Field");
    EXPECT_EQ(GetMaxID("Fields"), 0);
}

}  // namespace
}  // namespace holvane::recordstest
