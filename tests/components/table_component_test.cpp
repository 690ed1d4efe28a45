// The table component as the program uses it: key searches on the primary
// and a named index, edits another process sees, key violations, exclusive
// opens, ranges, master and detail, table names with folders, and the
// semaphore slots against another process.
#include <gtest/gtest.h>

#include <algorithm>

#include "components/support/dataset_table.h"
#include "components/support/table_test.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/core/data_link.h"
#include "platform/dataset/fields/field.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"

namespace zeltra {
namespace {

using componenttest::EmpIDs;
using componenttest::MessageOf;
using dataset::Variant;

// Adds two tables to the fixture's database: Absence, with a component left closed for each test
// to open, and Reason, whose unique, case-insensitive name index makes "Vacation" and "VACATION"
// collide.
class TableComponent : public componenttest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        componenttest::CreateAbsenceTable(*database_);
        TIndexDescriptor byName = cursortest::Index("ReasonName", {2}, true);
        byName.SetCaseInsensitive(true);
        componenttest::CreateTable(*database_, "Reason",
                                   {cursortest::Field(1, "ReasonID", fieldtype::Integer),
                                    cursortest::Field(2, "ReasonName", fieldtype::String, 30)},
                                   {byName});
        table_ = NewTable("Absence");
    }
    // The second process ends first and then the component goes, so neither still uses the folder
    // when the base fixture takes it down. The base resets other_ again, which does nothing on a
    // null pointer.
    void TearDown() override {
        other_.reset();
        table_.reset();
        TableTest::TearDown();
    }
    int32_t EmpID() const { return table_->FieldByName("EmpID").AsInteger(); }

    std::unique_ptr<TZELTRATable> table_;
};

TEST_F(TableComponent, TheRecordLayersPatternOfFindEditPostAndDelete) {
    table_->Open();
    int scrolls = 0;
    table_->AfterScroll = [&](dataset::TDataSet&) { ++scrolls; };
    table_->SetIndexName("");
    ASSERT_TRUE(table_->FindKey({Variant(3)}));
    table_->Edit();
    table_->FieldByName("Days").SetAsInteger(12);
    table_->Post();
    table_->FlushBuffers();
    // The values are read by the other process, so the 12 for EmpID 3 shows that the edit left
    // this process after Post and FlushBuffers.
    EXPECT_EQ(Other().Ask("values Absence Days"), "ok 5,3,12,3,1");

    ASSERT_TRUE(table_->FindKey({Variant(3)}));
    table_->Delete();
    table_->FlushBuffers();
    EXPECT_EQ(Other().Ask("values Absence EmpID"), "ok 1,2,4,5");

    // Four rows are left, 1, 2, 4 and 5, so record 2 is EmpID 2. The scroll count is cleared after
    // this move, so that the failed search alone is measured: it must neither move the row nor
    // raise the event.
    table_->SetRecNo(2);
    scrolls = 0;
    EXPECT_FALSE(table_->FindKey({Variant(3)}));
    EXPECT_EQ(EmpID(), 2);
    EXPECT_EQ(scrolls, 0);
    table_->Append();
    table_->FieldByName("EmpID").SetAsInteger(3);
    table_->FieldByName("Name").SetAsString("Cole");
    table_->Post();
    // The row was appended last but is listed between 2 and 4, because the walk follows the key
    // and not the order of entry.
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");

    table_->SetIndexName("EmpName");
    ASSERT_TRUE(table_->FindKey({Variant("DAVIS")}));
    EXPECT_EQ(EmpID(), 4);
    // FindKey sees only the rows that pass the filter, so under it Adams is found and Brown is
    // not.
    table_->SetFilterText("EligibleFlag = True");
    table_->SetFiltered(true);
    EXPECT_TRUE(table_->FindKey({Variant("Adams")}));
    EXPECT_FALSE(table_->FindKey({Variant("Brown")}));

    table_->SetFiltered(false);
    // The filter is off by now, so it cannot hide the row that the other process adds. The refresh
    // comes before the search so that the component takes up the change from outside.
    EXPECT_EQ(Other().Ask("append Absence 6 Foster"), "ok");
    table_->Refresh();
    EXPECT_TRUE(table_->FindKey({Variant("Foster")}));
}

TEST_F(TableComponent, KeyValuesBeyondTheIndexAndAKeyViolationKeepTheRow) {
    table_->Open();
    // Two values are one more than the index in use has key fields; the search is refused with an
    // error instead of ignoring the second value.
    EXPECT_EQ(MessageOf([&] { table_->FindKey({Variant(1), Variant(2)}); }), "Field index out of range");

    auto reasons = NewTable("Reason");
    reasons->Open();
    reasons->Append();
    reasons->FieldByName("ReasonID").SetAsInteger(1);
    reasons->FieldByName("ReasonName").SetAsString("Vacation");
    reasons->Post();
    reasons->Append();
    reasons->FieldByName("ReasonID").SetAsInteger(2);
    // ReasonID 2 is new and the name differs from the stored one only in case, so the violation
    // can come from the name index alone.
    reasons->FieldByName("ReasonName").SetAsString("VACATION");
    const componenttest::TEngineErrorSeen error = componenttest::EngineErrorOf([&] { reasons->Post(); });
    EXPECT_EQ(error.Code, ZELTRA_KEYVIOL);
    EXPECT_NE(error.Message.find("index 'ReasonName'"), std::string::npos) << error.Message;
    // A refused post leaves the dataset in insert state with the typed values still in the fields,
    // so they can be corrected and posted again. Cancel then drops the row.
    EXPECT_EQ(reasons->State(), dataset::TDataSetState::dsInsert);
    EXPECT_EQ(reasons->FieldByName("ReasonName").AsString(), "VACATION");
    reasons->Cancel();
}

TEST_F(TableComponent, AnExclusiveOpenFailsWhileAnotherProcessHasTheTable) {
    // The other process must hold the table before the exclusive open is tried. The test asks only
    // for some engine error, not a certain code, and for a component that stays inactive.
    ASSERT_EQ(Other().Ask("opencursor Reason"), "ok");
    auto reasons = NewTable("Reason");
    reasons->SetExclusive(true);
    EXPECT_NE(componenttest::EngineCodeOf([&] { reasons->Open(); }), 0);
    EXPECT_FALSE(reasons->Active());
}

TEST_F(TableComponent, ARangeShowsItsRowsOnlyUntilCancelled) {
    table_->Open();
    // Both bounds belong to the range: 2 to 3 shows the rows 2 and 3.
    componenttest::ApplyIntegerRange(*table_, "EmpID", 2, 3);
    EXPECT_EQ(EmpIDs(*table_), "2,3");
    table_->CancelRange();
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");
}

TEST_F(TableComponent, ADetailFollowsItsMasterAndNewRowsTakeTheMastersKey) {
    // The key is made of fields 1 and 2, EmpID and Seq, so the rows of one employee lie together
    // and the link on EmpID can use the start of the key.
    componenttest::CreateTable(
        *database_, "Entries",
        {cursortest::Field(1, "EmpID", fieldtype::Integer), cursortest::Field(2, "Seq", fieldtype::Integer),
         cursortest::Field(3, "Days", fieldtype::Integer)},
        {}, {1, 2});
    auto entries = NewTable("Entries");
    entries->Open();
    // Employee 1 gets two entries, 2 and 4 get one each and 3 gets none. Stepping the master
    // through 1, 2 and 3 must therefore show 2, 1 and 0 entries.
    for (auto [emp, seq] : {std::pair{1, 1}, {1, 2}, {2, 1}, {4, 1}}) {
        entries->Append();
        entries->FieldByName("EmpID").SetAsInteger(emp);
        entries->FieldByName("Seq").SetAsInteger(seq);
        entries->Post();
    }
    dataset::TDataSource source;
    source.SetDataSet(table_.get());
    table_->Open();
    entries->SetMasterSource(&source);
    entries->SetMasterFields("EmpID");
    EXPECT_EQ(entries->RecordCount(), 2);
    table_->Next();
    EXPECT_EQ(entries->RecordCount(), 1);
    table_->Next();
    EXPECT_EQ(entries->RecordCount(), 0);
    // EmpID is not set here: the link fills it with the master's current value, 3, and so the new
    // row is also visible in the detail at once.
    entries->Append();
    entries->FieldByName("Seq").SetAsInteger(1);
    entries->Post();
    EXPECT_EQ(entries->FieldByName("EmpID").AsInteger(), 3);
    EXPECT_EQ(entries->RecordCount(), 1);

    dataset::TDataSource back;
    back.SetDataSet(entries.get());
    // entries already follows table_, so letting table_ follow entries through back would close a
    // circle.
    EXPECT_EQ(MessageOf([&] { table_->SetMasterSource(&back); }), "Circular data links are not allowed");
    // source is declared after entries and so is destroyed before it; the link is cut while both
    // still exist.
    entries->SetMasterSource(nullptr);
}

TEST_F(TableComponent, ATableNameWithAFolderOpensThereAndExistsAnswers) {
    auto table = std::make_unique<TZELTRATable>(nullptr);
    EXPECT_FALSE(table->Exists());
    // A name with a folder is split: the folder becomes the database name, written with
    // backslashes, and the rest stays as the table name. The table was created as "Absence", so it
    // is also found in another case.
    table->SetTableName(folder_.Path() + "/absence");
    std::string engineFolder = folder_.Path();
    std::replace(engineFolder.begin(), engineFolder.end(), '/', '\\');
    EXPECT_EQ(table->DatabaseName(), engineFolder);
    EXPECT_EQ(table->TableName(), "absence");
    EXPECT_TRUE(table->Exists());
    table->Open();
    EXPECT_TRUE(table->Exists());
    EXPECT_EQ(EmpIDs(*table), "1,2,3,4,5");
    table->Close();
    table->SetTableName("Missing");
    EXPECT_FALSE(table->Exists());
}

TEST_F(TableComponent, ASemaphoreHeldElsewhereAnswersFalseAtOnce) {
    auto reasons = NewTable("Reason");
    EXPECT_EQ(MessageOf([&] { reasons->LockSemaphore(1); }),
              "Cannot perform this operation on a closed dataset");
    ASSERT_EQ(Other().Ask("opencursor Reason"), "ok");
    ASSERT_EQ(Other().Ask("locksemaphore 1"), "ok 1");
    reasons->Open();
    // With no retries and no wait, a slot held elsewhere is answered at once.
    DefaultSession->SetLockRetryCount(0);
    DefaultSession->SetLockWaitTime(0);
    EXPECT_FALSE(reasons->LockSemaphore(1));
    EXPECT_TRUE(reasons->LockSemaphore(2));
    // The slots run from 1 to 1024. A number just outside either end gives false, not an error.
    EXPECT_FALSE(reasons->LockSemaphore(0));
    EXPECT_FALSE(reasons->LockSemaphore(1025));
    ASSERT_EQ(Other().Ask("unlocksemaphore 1"), "ok 1");
    EXPECT_TRUE(reasons->LockSemaphore(1));
    EXPECT_TRUE(reasons->UnlockSemaphore(1));
    // The session outlives this test, so it gets a retry count and a wait again for whoever uses
    // it next.
    DefaultSession->SetLockRetryCount(15);
    DefaultSession->SetLockWaitTime(100);
}

TEST_F(TableComponent, IndexDefinitionsComeFromTheTableAndSelectAnIndexByFields) {
    // The numbers are field numbers: 2 is EmpID and 3 is Seq.
    TIndexDescriptor byEmpSeq = cursortest::Index("ByEmpSeq", {2, 3});
    TIndexDescriptor byEmpDown = cursortest::Index("ByEmpDown", {2});
    byEmpDown.SetDescending(true);
    byEmpDown.SetFieldDescending(1, true);
    TIndexDescriptor byEmp = cursortest::Index("ByEmp", {2});
    componenttest::CreateTable(
        *database_, "Entries",
        {cursortest::Field(1, "ID", fieldtype::Integer), cursortest::Field(2, "EmpID", fieldtype::Integer),
         cursortest::Field(3, "Seq", fieldtype::Integer)},
        {byEmpSeq, byEmpDown, byEmp});
    auto entries = NewTable("Entries");
    TZELTRAIndexDefs& defs = entries->IndexDefs();
    defs.Update();
    // The primary index comes first, followed by the three named ones in the order they were
    // given.
    ASSERT_EQ(defs.Count(), 4);
    EXPECT_TRUE(defs.Items(0)->Options().Contains(dataset::TIndexOption::ixPrimary));
    EXPECT_EQ(defs.Items(1)->Fields(), "EmpID;Seq");
    EXPECT_EQ(defs.Items(2)->DescFields(), "EmpID");
    // An exact index before an earlier one the fields begin, never a descending one.
    EXPECT_EQ(defs.GetIndexForFields("EmpID", false)->Name(), "ByEmp");
    // Field names are compared without regard to case.
    EXPECT_EQ(defs.GetIndexForFields("EMPID;seq", false)->Name(), "ByEmpSeq");

    entries->Open();
    for (auto [id, emp] : {std::pair{1, 3}, {2, 1}, {3, 2}}) {
        entries->Append();
        entries->FieldByName("ID").SetAsInteger(id);
        entries->FieldByName("EmpID").SetAsInteger(emp);
        entries->FieldByName("Seq").SetAsInteger(id);
        entries->Post();
    }
    entries->SetIndexFieldNames("EmpID");
    EXPECT_EQ(entries->IndexName(), "");
    std::string ids;
    for (entries->First(); !entries->Eof(); entries->Next()) ids += entries->FieldByName("ID").AsString();
    // The rows have EmpID 3, 1 and 2 for ID 1, 2 and 3. Sorted by EmpID, the IDs come out as 2, 3,
    // 1.
    EXPECT_EQ(ids, "231");
    // Seq is only the second field of ByEmpSeq, and no index begins with it, so none can give this
    // order.
    EXPECT_EQ(MessageOf([&] { entries->SetIndexFieldNames("Seq"); }), "No index for fields 'Seq'");
}

}  // namespace
}  // namespace zeltra
