// Custom employee data items over the seeded tables (item 1 "Badge", Adams's
// value "A12"): descriptions unique whatever their case, and the "F"
// cascade over every employee's value with its full restore.
#include <gtest/gtest.h>

#include "app/records/people/custom_data_item.h"
#include "app/records/people/employee_record.h"
#include "app/records/base/list_items.h"
#include "app/records/record_errors.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/records_with_twins.h"

namespace holvane::recordstest {
namespace {

// Adds a second item, "Shirt", and values for employees 1 to 3 to the seeded rows. Each test then
// starts from five live values: A12 and M for employee 1, B7 and L for employee 2, S for employee
// 3. The expected lists below are all derived from these.
class CustomDataItemTest : public RecordsWithTwinsTest {
protected:
    void SetUp() override {
        RecordsWithTwinsTest::SetUp();
        Append("tblFields", {{{"FieldID", 2}, {"FieldDesc", "Shirt"}, {"ActiveFlag", true}}});
        Append("tblEmpField", {{{"EmpID", 1}, {"FieldID", 2}, {"FieldValue", "M"}},
                               {{"EmpID", 2}, {"FieldID", 1}, {"FieldValue", "B7"}},
                               {{"EmpID", 2}, {"FieldID", 2}, {"FieldValue", "L"}},
                               {{"EmpID", 3}, {"FieldID", 2}, {"FieldValue", "S"}}});
    }

    // Deletes the item as the undelete window's user would: locked first.
    bool DeleteItem(int32_t fieldID) {
        TUserFieldRecClass item;
        item.FieldID = fieldID;
        // An ASSERT cannot be used in a function that returns a value, so a refused lock is
        // reported here and the delete is still tried.
        EXPECT_TRUE(item.Lock(kRecordUser));
        return item.Delete(kRecordUser);
    }
    bool RestoreItem(int32_t fieldID) {
        TUserFieldRecClass item;
        // The key is all that is given. The description and the values have to come back from the
        // deleted twins, and no lock is taken first.
        item.FieldID = fieldID;
        return item.Restore(kRecordUser);
    }
    std::vector<std::string> LiveValues() {
        return Rows(Live("tblEmpField"), "", {"EmpID", "FieldID", "FieldValue"});
    }
    std::vector<std::string> DeletedValues() {
        // DeletedBy tells which cascade moved a value here: "F2" for the deletion of item 2, "E1"
        // for the deletion of employee 1.
        return Rows(Twin("tblEmpField"), "", {"EmpID", "FieldID", "FieldValue", "DeletedBy"});
    }
};

TEST_F(CustomDataItemTest, DescriptionsThatDifferOnlyInCaseAreDuplicates) {
    TUserFieldRecClass item;
    item.FieldDesc = "shirt";
    // FieldDesc is assigned directly and not through a setter, so the test raises the modified
    // flag itself.
    item.SetModified(true);
    try {
        item.Save(kRecordUser);
        FAIL() << "saved";
    } catch (const EDupFieldNameError& error) {
        EXPECT_STREQ(error.what(), "This Item Description has already been used.  Please try another one.");
    }
    // The refused save must leave the record without a key, so that the next save still adds it as
    // a new item.
    EXPECT_EQ(item.FieldID, 0);
    item.FieldDesc = "Shoe size";
    ASSERT_TRUE(item.Save(kRecordUser));
    EXPECT_EQ(item.FieldID, 4);  // the refused save used up key 3
    EXPECT_EQ(Rows(Live("tblFields"), "", {"FieldID", "FieldDesc", "ActiveFlag", "LockedBy"}),
              (std::vector<std::string>{"1|Badge|True|", "2|Shirt|True|", "4|Shoe size|True|"}));
}

TEST_F(CustomDataItemTest, AVanishedItemIsAskedForWithItsOwnSpacing) {
    TUserFieldRecClass item;
    // A key other than 0 stands for an item saved before. As no row 7 exists, the save asks about
    // re-creating it instead of adding it as new.
    item.FieldID = 7;
    item.FieldDesc = "Locker";
    item.SetModified(true);
    EXPECT_FALSE(item.Save(kRecordUser));
    EXPECT_EQ(notices_.Take(),
              (std::vector<std::string>{
                  "Custom Employee Data Item is missing | The Custom Employee Data Item record "
                  "no longer exists in the database. Do you want to re-create the record? | 3 | 0"}));
}

TEST_F(CustomDataItemTest, DeletingAnItemTakesEveryValueWithItAndRestoringBringsThemBack) {
    ASSERT_TRUE(DeleteItem(2));
    EXPECT_EQ(notices_.TakeInstructions(), "");
    EXPECT_EQ(LiveValues(), (std::vector<std::string>{"1|1|A12", "2|1|B7"}));
    EXPECT_EQ(DeletedValues(), (std::vector<std::string>{"1|2|M|F2", "2|2|L|F2", "3|2|S|F2"}));
    // The item's own twin row has an empty DeletedBy, since it was deleted directly. Only the
    // values taken along carry "F2".
    EXPECT_EQ(Rows(Twin("tblFields"), "", {"FieldID", "FieldDesc", "DeletedBy"}),
              (std::vector<std::string>{"2|Shirt|"}));
    // The live table must be open and shared again after the delete, because the same component
    // serves whatever runs next.
    EXPECT_FALSE(Live("tblFields").Exclusive());
    EXPECT_TRUE(Live("tblFields").Active());

    ASSERT_TRUE(RestoreItem(2));
    EXPECT_EQ(notices_.TakeInstructions(), "");
    EXPECT_EQ(LiveValues(), (std::vector<std::string>{"1|1|A12", "1|2|M", "2|1|B7", "2|2|L", "3|2|S"}));
    EXPECT_TRUE(DeletedValues().empty());
    EXPECT_TRUE(Rows(Twin("tblFields"), "", {"FieldID"}).empty());
    EXPECT_EQ(ValueAt(Live("tblFields"), {2}, "FieldDesc"), "Shirt");
    // A filter left on the twin would hide rows from later readers of the same component.
    EXPECT_FALSE(Twin("tblEmpField").Filtered());
}

// Adams goes first and takes A12 and M with him, both marked "E1". Deleting item 1 then moves only
// B7, marked "F1", and leaves the mark on A12 alone. The restore picks values by item and not by
// mark, so A12 returns along with B7, while M, a value of item 2, stays deleted. Adams himself is
// not brought back, so A12 is live without a live employee.
TEST_F(CustomDataItemTest, RestoringAnItemBringsBackTheValueOfAnEmployeeWhoStaysDeleted) {
    TEmployeeRecClass adams;
    adams.EmpID = 1;
    adams.Load();
    ASSERT_TRUE(adams.Lock(kRecordUser));
    ASSERT_TRUE(adams.Delete(kRecordUser));
    ASSERT_TRUE(DeleteItem(1));
    EXPECT_EQ(DeletedValues(), (std::vector<std::string>{"1|1|A12|E1", "1|2|M|E1", "2|1|B7|F1"}));
    ASSERT_TRUE(RestoreItem(1));
    EXPECT_EQ(LiveValues(), (std::vector<std::string>{"1|1|A12", "2|1|B7", "2|2|L", "3|2|S"}));
    EXPECT_EQ(DeletedValues(), (std::vector<std::string>{"1|2|M|E1"}));
    EXPECT_EQ(ValueAt(Live("tblEmps"), {1}, "LastName"), "<none>");
}

TEST_F(CustomDataItemTest, AnItemWhoseDescriptionWasTakenAgainIsNotRestored) {
    ASSERT_TRUE(DeleteItem(2));
    // The new row has another key and differs in case, so it is the description, compared without
    // regard to case, that blocks the restore. The message names the deleted item's "Shirt", not
    // the new "SHIRT".
    Append("tblFields", {{{"FieldID", 5}, {"FieldDesc", "SHIRT"}}});
    EXPECT_FALSE(RestoreItem(2));
    EXPECT_EQ(notices_.Take(),
              (std::vector<std::string>{
                  "Custom Employee Data Item restore error | The Shirt Custom Employee Data Item "
                  "record has already been re-created.  This record can not be restored. | 0 | 0"}));
    // A refused restore moves nothing: the three values and the item itself stay in the twins.
    EXPECT_EQ(LiveValues(), (std::vector<std::string>{"1|1|A12", "2|1|B7"}));
    EXPECT_EQ(DeletedValues().size(), 3u);
    EXPECT_EQ(Rows(Twin("tblFields"), "", {"FieldDesc"}), (std::vector<std::string>{"Shirt"}));
}

TEST_F(CustomDataItemTest, MissingItemsAreNamedOneWayForDeleteAndAnotherForRestore) {
    TUserFieldRecClass item;
    item.FieldID = 9;
    try {
        // No lock is taken as in DeleteItem, since there is no row 9 to lock. The missing row is
        // reported by an exception, not by a false result.
        item.Delete(kRecordUser);
        FAIL() << "deleted";
    } catch (const ERecDeleteFailedError& error) {
        EXPECT_STREQ(error.what(), "Could not locate Custom Employee Data Item record for Field ID 9.");
    }
    // The failed delete must also leave the table open and shared, just as a successful one does.
    EXPECT_FALSE(Live("tblFields").Exclusive());
    EXPECT_TRUE(Live("tblFields").Active());
    try {
        item.Restore(kRecordUser);
        FAIL() << "restored";
    } catch (const ERecRestoreFailedError& error) {
        EXPECT_STREQ(error.what(), "Could not locate Custom Employee Data Item record for FieldID 9.");
    }
}

TEST_F(CustomDataItemTest, TheDeletedListIsInDescriptionOrder) {
    // Item 2 is deleted before item 1, so a list in order of deletion would begin with Shirt. Each
    // entry pairs the description with its FieldID.
    ASSERT_TRUE(DeleteItem(2));
    ASSERT_TRUE(DeleteItem(1));
    TListItems list;
    FillDeletedFieldList(list);
    EXPECT_EQ(list.Items, (std::vector<TListItem>{{"Badge", 1}, {"Shirt", 2}}));
}

}  // namespace
}  // namespace holvane::recordstest
