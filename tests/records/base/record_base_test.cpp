// The record protocol on a minimal record class over the seeded tables: the
// LockedBy checks of every base operation, the move into the twin and back
// by field name, the duplicate errors, and the transaction guard around a
// deletion.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>

#include "app/records/data/deleted_data_module.h"
#include "app/records/base/record_base.h"
#include "app/records/record_errors.h"
#include "app/records/base/transaction_guard.h"
#include "engine/components/database_component.h"
#include "platform/dataset/fields/field.h"
#include "records/support/notice_recorder.h"
#include "records/support/shared_data.h"

namespace holvane::recordstest {
namespace {

// Drives the base record class through Lock, Unlock, Save, Delete and Restore on real tables and
// checks the result, the notice shown and the rows left in the live table and its twin. The
// operations act on the row the cursor stands on, so a test positions with LiveAt or TwinAt first.
// Deleting copies the row into the twin and removes the live one; restoring goes the other way.
// GuardedDelete wraps this in a transaction guard over both databases, so that a later failure
// undoes both halves.
constexpr const char* kUser = "ann";

// The least a record class does: its kind and component, positioning by key.
class TMinimalRec : public TSQLRecClass {
public:
    // The component name finds the live table and its twin; the description is the wording the
    // notices use for the record.
    TMinimalRec(const char* component, const char* desc) {
        SetDataSetName(component);
        SetRecordDesc(desc);
    }
    bool LiveAt(const std::vector<dataset::Variant>& key) { return At(*LiveTable(), key); }
    bool TwinAt(const std::vector<dataset::Variant>& key) { return At(*TwinTable(), key); }
    zeltra::TZELTRATable& Live() const { return *LiveTable(); }
    zeltra::TZELTRATable& Twin() const { return *TwinTable(); }

    // The deletion shape of the record classes, with a failure after the
    // base's work when asked.
    bool GuardedDelete(const std::string& user, bool failAfterBase) {
        // The guard must exist before the base deletes, so that both changes fall inside its
        // transactions. Leaving without Commit, by the early return or by the exception, gives up
        // the work of any transaction the guard itself began.
        TTransactionGuard guard(Live().Database(), Twin().Database());
        if (!TSQLRecClass::Delete(user)) return false;
        if (failAfterBase) throw std::runtime_error("cascade failed");
        guard.Commit();
        return true;
    }

private:
    static bool At(zeltra::TZELTRATable& table, const std::vector<dataset::Variant>& key) {
        // An empty index name selects the primary index, so the values are matched against the
        // table's key whatever index was in use before.
        table.SetIndexName("");
        return table.FindKey(key);
    }
};

class RecordBaseTest : public SharedDataTest {
protected:
    void SetUp() override {
        SharedDataTest::SetUp();
        for (const char* component : {"tblDepts", "tblBenefit", "tblBenefitDetail"})
            data_->LiveComponent(component);
        deleted_ = std::make_unique<TDeletedDataMod>(folder_.Path());
        // Building the twins must show no notice, so whatever a test finds later comes from its
        // own operations.
        ASSERT_EQ(notices_.TakeInstructions(), "");
    }
    void TearDown() override {
        // The twins go first, while the folder they were built on and the shared data still stand.
        deleted_.reset();
        SharedDataTest::TearDown();
    }

    // Dept 1's LockedBy, written directly.
    void SetDeptHolder(const std::string& holder) {
        zeltra::TZELTRATable& live = data_->LiveComponent("tblDepts");
        // The row is found through the record and edited through the component; this works because
        // both are the same table with one cursor.
        ASSERT_TRUE(dept_.LiveAt({1}));
        live.Edit();
        if (holder.empty())
            live.FieldByName("LockedBy").Clear();
        else
            live.FieldByName("LockedBy").SetAsString(holder);
        live.Post();
    }
    std::string DeptHolder() {
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. A
        // null holder reads as empty text.
        EXPECT_TRUE(dept_.LiveAt({1}));
        return dept_.Live().FieldByName("LockedBy").AsString();
    }

    NoticeRecorder notices_;
    std::unique_ptr<TDeletedDataMod> deleted_;
    TMinimalRec dept_{"tblDepts", "Department"};
};

TEST_F(RecordBaseTest, EachOperationReadsTheRowsHolderFirst) {
    // The trace shows the operation as its number, so "3 on bob" is a Delete.
    enum Op { Lock, Unlock, Save, Delete };
    struct Case {
        Op op;
        const char* holder;
        bool result;
        const char* notice;  // "" for none
        // Free for locking are null, the text "(null)" and the caller's own name. The unknown user
        // blocks a Lock but not a Save. A holder starting with an asterisk is called "another
        // user" in the notice, while a plain one such as bob is named. Unlocking a row held by
        // somebody else succeeds and leaves the holder alone.
        const char* holderAfter;
    } cases[] = {
        {Lock, "", true, "", "ann"},
        {Lock, "(null)", true, "", "ann"},
        {Lock, "ann", true, "", "ann"},
        {Lock, "an Unknown User", false,
         "Record lock error | The Department record is already locked by an Unknown User.  You may view the "
         "information but may not save any changes.\r\rPlease try your update again later. | 2 | 7100",
         "an Unknown User"},
        {Lock, "*bob", false,
         "Record lock error | The Department record is already locked by another user.  You may view the "
         "information but may not save any changes.\r\rPlease try your update again later. | 2 | 7100",
         "*bob"},
        {Unlock, "bob", true, "", "bob"},
        {Unlock, "ann", true, "", ""},
        {Save, "ann", true, "", "ann"},
        {Save, "an Unknown User", true, "", "an Unknown User"},
        {Save, "", false,
         "Record save error | An error occurred saving the Department record.  The record has been unlocked "
         "by "
         "another user.\r\rPlease select the record again to enter your changes. | 2 | 7100",
         ""},
        {Save, "*bob", false,
         "Record save error | An error occurred saving the Department record.  The record is locked by "
         "another "
         "user.\r\rPlease try your changes again later. | 2 | 7100",
         "*bob"},
        {Delete, "", false,
         "Record delete error | An error occurred deleting the Department record. The record has been "
         "unlocked by "
         "another user.\r\rPlease select the record again to enter your changes. | 2 | 7100",
         ""},
        {Delete, "bob", false,
         "Record delete error | The record is locked by bob.\r\rPlease try your delete again later. | 2 | "
         "7100",
         "bob"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.op) + " on " + c.holder);
        SetDeptHolder(c.holder);
        // A refused Lock leaves the record read-only, which would make later cases fail, so the
        // state is cleared before the row is found again.
        dept_.Clear();
        ASSERT_TRUE(dept_.LiveAt({1}));
        bool result = false;
        switch (c.op) {
            case Lock:
                result = dept_.Lock(kUser);
                break;
            case Unlock:
                result = dept_.Unlock(kUser);
                break;
            case Save:
                result = dept_.Save(kUser);
                break;
            case Delete:
                result = dept_.Delete(kUser);
                break;
        }
        EXPECT_EQ(result, c.result);
        const std::vector<std::string> shown = notices_.Take();
        EXPECT_EQ(shown.empty() ? "" : shown.front(), c.notice);
        EXPECT_EQ(DeptHolder(), c.holderAfter);
        // Only a refused Lock makes the record read-only; a refused Save or Delete does not.
        EXPECT_EQ(dept_.ReadOnly(), c.op == Lock && !c.result);
    }
}

TEST_F(RecordBaseTest, DeletingARowTheUnknownUserHoldsMovesItToTheTwin) {
    // The unknown user's hold does not stop a deletion by another user, just as it does not stop a
    // save. This case stands apart from the table of operations because it removes the row that
    // table works on.
    SetDeptHolder("an Unknown User");
    ASSERT_TRUE(dept_.LiveAt({1}));
    EXPECT_TRUE(dept_.Delete(kUser));
    EXPECT_FALSE(dept_.LiveAt({1}));
    ASSERT_TRUE(dept_.TwinAt({1}));
    EXPECT_EQ(dept_.Twin().FieldByName("DeptName").AsString(), "Sales");
    // No tag was set on the record, so the twin's DeletedBy stays null.
    EXPECT_TRUE(dept_.Twin().FieldByName("DeletedBy").IsNull());
}

TEST_F(RecordBaseTest, ARefusedLockLatchesReadOnlyUntilClear) {
    SetDeptHolder("bob");
    ASSERT_TRUE(dept_.LiveAt({1}));
    EXPECT_FALSE(dept_.Lock(kUser));
    EXPECT_EQ(notices_.TakeInstructions(), "Record lock error");
    SetDeptHolder("");
    // The row is free by now, yet the record still refuses from its own state, and without a
    // second notice.
    EXPECT_FALSE(dept_.Lock(kUser));
    EXPECT_EQ(notices_.TakeInstructions(), "");
    dept_.Clear();
    EXPECT_TRUE(dept_.Lock(kUser));
    // The lock shows in both places: the record's own field and the row.
    EXPECT_EQ(dept_.LockedBy(), kUser);
    EXPECT_EQ(DeptHolder(), kUser);
}

TEST_F(RecordBaseTest, ATableWithoutLockedByCountsAsLockedByTheCaller) {
    TMinimalRec detail("tblBenefitDetail", "Benefit Detail");
    // The detail table's key has two fields, and both are given.
    ASSERT_TRUE(detail.LiveAt({1, int16_t{0}}));
    EXPECT_TRUE(detail.Lock(kUser));
    EXPECT_TRUE(detail.Save(kUser));
    EXPECT_TRUE(detail.Unlock(kUser));
    // The row is found again so that Delete acts on it whatever the calls before did to the
    // cursor.
    ASSERT_TRUE(detail.LiveAt({1, int16_t{0}}));
    EXPECT_TRUE(detail.Delete(kUser));
    EXPECT_TRUE(detail.TwinAt({1, int16_t{0}}));
    EXPECT_EQ(notices_.TakeInstructions(), "");
}

TEST_F(RecordBaseTest, AMissingDataSetNameIsAnInternalError) {
    TMinimalRec nameless("", "Department");
    EXPECT_FALSE(nameless.Save(kUser));
    EXPECT_FALSE(nameless.Lock(kUser));
    // Save and Lock fail with different wording, and the notices are compared in the order of the
    // calls.
    EXPECT_EQ(notices_.Take(),
              (std::vector<std::string>{
                  "Internal error. | The DataSet name for this record was not initialized. | 1 | 0",
                  "Internal error | The DataSet name for this record was not initialized. The record has not "
                  "been locked. | 1 | 0"}));
}

// A row of Dept 1 as it was seeded, written again.
void RecreateDept1(FixtureConnection& data) {
    zeltra::TZELTRATable& live = data.LiveComponent("tblDepts");
    live.Append();
    live.FieldByName("DeptID").SetAsInteger(1);
    // A name other than the seeded "Sales" lets the tests tell the new row from the one in the
    // twin.
    live.FieldByName("DeptName").SetAsString("Sales again");
    // Held by the caller, so that a following Delete passes the holder check and gets as far as
    // the duplicate key.
    live.FieldByName("LockedBy").SetAsString(kUser);
    live.Post();
}

TEST_F(RecordBaseTest, DeletingOneKeyTwiceIsADuplicateInTheTwin) {
    SetDeptHolder(kUser);
    ASSERT_TRUE(dept_.LiveAt({1}));
    ASSERT_TRUE(dept_.Delete(kUser));
    RecreateDept1(*data_);
    ASSERT_TRUE(dept_.LiveAt({1}));
    // The twin still holds key 1 from the first deletion. The clash comes as an exception for the
    // caller to handle, with no notice, and neither row may be lost or overwritten.
    EXPECT_THROW(dept_.Delete(kUser), ERecDeleteDuplicateError);
    EXPECT_EQ(notices_.TakeInstructions(), "");
    ASSERT_TRUE(dept_.LiveAt({1}));
    EXPECT_EQ(dept_.Live().FieldByName("DeptName").AsString(), "Sales again");
    ASSERT_TRUE(dept_.TwinAt({1}));
    EXPECT_EQ(dept_.Twin().FieldByName("DeptName").AsString(), "Sales");
    EXPECT_EQ(dept_.Twin().RecordCount(), 1);
}

TEST_F(RecordBaseTest, RestoringAKeyUsedAgainLeavesBothRowsAsTheyWere) {
    SetDeptHolder(kUser);
    ASSERT_TRUE(dept_.LiveAt({1}));
    ASSERT_TRUE(dept_.Delete(kUser));
    RecreateDept1(*data_);
    // Restore takes the row the twin's cursor stands on, so that is the one to position, not the
    // live table.
    ASSERT_TRUE(dept_.TwinAt({1}));
    EXPECT_THROW(dept_.Restore(kUser), ERecRestoreDuplicateError);
    ASSERT_TRUE(dept_.LiveAt({1}));
    EXPECT_EQ(dept_.Live().FieldByName("DeptName").AsString(), "Sales again");
    ASSERT_TRUE(dept_.TwinAt({1}));
    EXPECT_EQ(dept_.Twin().FieldByName("DeptName").AsString(), "Sales");
}

// Every field's text of the current row but the one skipped, by name.
std::map<std::string, std::string> RowValues(zeltra::TZELTRATable& table, const std::string& skip) {
    // Keyed by field name, so two tables compare equal even when their columns stand in a
    // different order. Null gets a text of its own, to keep it apart from an empty string.
    std::map<std::string, std::string> values;
    for (dataset::TField* field : table.Fields())
        if (field->FieldName() != skip)
            values[field->FieldName()] = field->IsNull() ? "<null>" : field->AsString();
    return values;
}

TEST_F(RecordBaseTest, APolicyGoesToItsTwinAndBackByFieldName) {
    TMinimalRec policy("tblBenefit", "Benefit Policy");
    zeltra::TZELTRATable& live = policy.Live();
    ASSERT_TRUE(policy.LiveAt({1}));
    live.Edit();
    live.FieldByName("LockedBy").SetAsString(kUser);
    live.Post();
    const auto before = RowValues(live, "LockedBy");
    // Set before the deletion, which writes it into the twin's DeletedBy.
    policy.SetDeletedByTag("R1");
    ASSERT_TRUE(policy.Delete(kUser));
    ASSERT_TRUE(policy.TwinAt({1}));
    auto inTwin = RowValues(policy.Twin(), "DeletedBy");
    // Each side was read without its own bookkeeping field, so equality also proves that the twin
    // has DeletedBy where the live table has LockedBy, and otherwise the same fields.
    EXPECT_EQ(inTwin, before);
    EXPECT_EQ(policy.Twin().FieldByName("DeletedBy").AsString(), "R1");
    ASSERT_TRUE(policy.Restore(kUser));
    ASSERT_TRUE(policy.LiveAt({1}));
    EXPECT_EQ(RowValues(live, "LockedBy"), before);
    // The row went out held by ann and comes back free: the holder is not restored.
    EXPECT_TRUE(live.FieldByName("LockedBy").IsNull());
    EXPECT_EQ(policy.Twin().RecordCount(), 0);
}

TEST_F(RecordBaseTest, AFailureAfterTheBaseDeleteLeavesTheLiveRowInPlace) {
    SetDeptHolder(kUser);
    ASSERT_TRUE(dept_.LiveAt({1}));
    EXPECT_THROW(dept_.GuardedDelete(kUser, true), std::runtime_error);
    // The exception has passed through the guard, which must have closed both transactions, or the
    // deletion below would run inside a leftover one.
    EXPECT_FALSE(dept_.Live().Database()->InTransaction());
    EXPECT_FALSE(dept_.Twin().Database()->InTransaction());
    EXPECT_TRUE(dept_.LiveAt({1}));
    ASSERT_TRUE(dept_.LiveAt({1}));
    // The same deletion now succeeds, which shows that the first attempt left no copy in the twin;
    // a leftover would be a duplicate key.
    EXPECT_TRUE(dept_.GuardedDelete(kUser, false));
    EXPECT_FALSE(dept_.LiveAt({1}));
    EXPECT_EQ(dept_.Twin().RecordCount(), 1);
}

TEST_F(RecordBaseTest, InsideAnOpenTransactionTheGuardLeavesItToItsOwner) {
    // Written before the transactions start, so the rollback at the end of the first round keeps
    // ann as holder for the second.
    SetDeptHolder(kUser);
    zeltra::TZELTRADatabase& main = *dept_.Live().Database();
    zeltra::TZELTRADatabase& memory = *dept_.Twin().Database();
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing" : "succeeding");
        main.StartTransaction();
        memory.StartTransaction();
        ASSERT_TRUE(dept_.LiveAt({1}));
        if (fail)
            EXPECT_THROW(dept_.GuardedDelete(kUser, true), std::runtime_error);
        else
            EXPECT_TRUE(dept_.GuardedDelete(kUser, false));
        // With transactions already open, the guard neither commits nor rolls back, whether the
        // deletion succeeds or throws.
        EXPECT_TRUE(main.InTransaction());
        EXPECT_TRUE(memory.InTransaction());
        // Even after the failure the row is still gone here; it comes back only with the owner's
        // rollback.
        EXPECT_FALSE(dept_.LiveAt({1}));
        main.Rollback();
        memory.Rollback();
        EXPECT_TRUE(dept_.LiveAt({1}));
    }
}

// The twins are open exclusively: the rollback of the in-memory database
// takes the copied row away from beneath their cursors too.
TEST_F(RecordBaseTest, ARolledBackDeletionLeavesTheExclusiveTwinEmpty) {
    SetDeptHolder(kUser);
    ASSERT_TRUE(dept_.LiveAt({1}));
    EXPECT_THROW(dept_.GuardedDelete(kUser, true), std::runtime_error);
    // Reads the table afresh, so that the count does not rest on what the cursor held before the
    // rollback.
    dept_.Twin().Refresh();
    EXPECT_EQ(dept_.Twin().RecordCount(), 0);
}

}  // namespace
}  // namespace holvane::recordstest
