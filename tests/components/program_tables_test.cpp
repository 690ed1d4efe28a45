// The table component on the program's own tables (Employee, Holvane and
// Reason as the data modules describe them), used as the record layer uses
// it: key searches on the primary and on the name index, edits another
// process sees, key violations, exclusive opens, ranges, master and detail,
// table names with folders, the definitions the table shows, and the
// engine's record-error events.
#include <gtest/gtest.h>

#include "components/support/dataset_table.h"
#include "components/support/holvane_tables.h"
#include "components/support/table_test.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/components/component_text.h"
#include "engine/components/record_dataset.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/core/data_link.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/exceptions.h"
#include "storage/support/process_probes.h"
#include "support/helper_process.h"

namespace zeltra {
namespace {

using componenttest::EngineCodeOf;
using componenttest::MessageOf;
using dataset::Variant;

// 2026-01-05, a Monday.
constexpr double kWeek1 = 46027;
// Date values count days, so this is the following Monday, 46034.
constexpr double kWeek2 = kWeek1 + 7;

// Fixture that creates Employee, Holvane and Reason from the program's definitions, fills them and
// keeps them open for the whole test. Other() talks to a second process with the same tables, so
// its answers show what has really been written rather than what these table objects hold in
// memory.
class ProgramTables : public componenttest::TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        employees_ = Created("Employee");
        // Only the first row names the tuple type and the others are converted to it, so each row
        // needs the same kinds of value in the same order. Employees 1 and 3 are eligible, which
        // the filter test relies on.
        for (const auto& [id, last, first, eligible] : {std::tuple{1, "Adams", "Ann", true},
                                                        {2, "Brown", "Bob", false},
                                                        {3, "Clark", "Cy", true},
                                                        {4, "Davis", "Dee", false}}) {
            employees_->Append();
            employees_->FieldByName("EmpID").SetAsInteger(id);
            employees_->FieldByName("LastName").SetAsString(last);
            employees_->FieldByName("FirstName").SetAsString(first);
            employees_->FieldByName("EligibleFlag").SetAsBoolean(eligible);
            employees_->Post();
        }
        entries_ = Created("Holvane");
        // One entry for the company, two for employee 1, one each for 2 and 3 and none for 4. In
        // key order the employee numbers read 0,1,1,2,3, the list that several tests expect.
        for (const auto& [emp, week, reason, type] : {std::tuple{0, kWeek1, 1, "G"},
                                                      {1, kWeek1, 1, "E"},
                                                      {1, kWeek2, 2, "E"},
                                                      {2, kWeek1, 1, "E"},
                                                      {3, kWeek2, 2, "E"}}) {
            entries_->Append();
            entries_->FieldByName("EmpID").SetAsInteger(emp);
            entries_->FieldByName("WeekDate").SetAsDateTime(week);
            entries_->FieldByName("ReasonID").SetAsInteger(reason);
            entries_->FieldByName("Hours").SetAsFloat(8);
            entries_->FieldByName("RecType").SetAsString(type);
            entries_->Post();
        }
        reasons_ = Created("Reason");
        for (const auto& [id, name] : {std::pair{1, "Vacation"}, {2, "Sick"}}) AppendReason(id, name);
        // Appending leaves each table on its last new row, so all are put back to a known start.
        for (auto* table : {employees_.get(), entries_.get(), reasons_.get()}) table->First();
    }
    void TearDown() override {
        // The engine object outlives the test while the handlers refer to the test's locals, so
        // they are removed before anything else can fire them.
        GlobalEngine->OnInsertError = nullptr;
        GlobalEngine->OnUpdateError = nullptr;
        // The other process may still hold a cursor on Reason, so it goes before the tables and
        // the folder.
        other_.reset();
        employees_.reset();
        entries_.reset();
        reasons_.reset();
        TableTest::TearDown();
    }
    // The table created from the program's definitions and open.
    std::unique_ptr<TZELTRATable> Created(const std::string& name) {
        auto table = NewTable(name);
        // CreateTable builds the table from these definitions, so they have to be in place first,
        // and only then can it be opened.
        componenttest::DefineSharedTable(*table, name);
        table->CreateTable();
        table->Open();
        return table;
    }
    // If Post throws, the new row stays pending in insert state, and the caller has to call Cancel
    // before going on.
    void AppendReason(int32_t id, const std::string& name) {
        reasons_->Append();
        reasons_->FieldByName("ReasonID").SetAsInteger(id);
        reasons_->FieldByName("Reason").SetAsString(name);
        reasons_->Post();
    }
    // The values follow the order of the primary key: EmpID, WeekDate, ReasonID. The day is passed
    // as a date value, not as a plain number.
    static std::vector<Variant> EntryKey(int32_t emp, double week, int32_t reason) {
        return {Variant(emp), Variant::FromDate(week), Variant(reason)};
    }
    static int32_t EmpID(const TZELTRATable& table) { return table.FieldByName("EmpID").AsInteger(); }

    std::unique_ptr<TZELTRATable> employees_;
    std::unique_ptr<TZELTRATable> entries_;
    std::unique_ptr<TZELTRATable> reasons_;
};

TEST_F(ProgramTables, AnEntryIsFoundByItsWholeKeyEditedSeenElsewhereDeletedAndAppendedAgain) {
    // An empty index name selects the primary index, the one EntryKey is made for.
    entries_->SetIndexName("");
    ASSERT_TRUE(entries_->FindKey(EntryKey(1, kWeek2, 2)));
    entries_->Edit();
    entries_->FieldByName("ApprovedBy").SetAsString("Lead");
    entries_->Post();
    // Writes may wait in this process's buffers; the flush brings them to where the other process
    // can read them.
    entries_->FlushBuffers();
    // Five entries in key order, of which the edited one, employee 1 in the second week, is the
    // third; the others have no text there.
    EXPECT_EQ(Other().Ask("values Holvane ApprovedBy"), "ok ,,Lead,,");

    ASSERT_TRUE(entries_->FindKey(EntryKey(1, kWeek2, 2)));
    entries_->Delete();
    entries_->FlushBuffers();
    // One of employee 1's two entries is gone, so 1 appears once.
    EXPECT_EQ(Other().Ask("values Holvane EmpID"), "ok 0,1,2,3");

    // A missing key leaves the row where it was and fires no scroll event.
    ASSERT_TRUE(entries_->FindKey(EntryKey(2, kWeek1, 1)));
    int scrolls = 0;
    // Set after the successful search above, so that the move made by it isn't counted.
    entries_->AfterScroll = [&](dataset::TDataSet&) { ++scrolls; };
    EXPECT_FALSE(entries_->FindKey(EntryKey(1, kWeek2, 2)));
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(EmpID(*entries_), 2);
    // The deleted key is free again, so the same three values can be posted without a key
    // violation.
    entries_->Append();
    entries_->FieldByName("EmpID").SetAsInteger(1);
    entries_->FieldByName("WeekDate").SetAsDateTime(kWeek2);
    entries_->FieldByName("ReasonID").SetAsInteger(2);
    entries_->Post();
    EXPECT_EQ(componenttest::EmpIDs(*entries_), "0,1,1,2,3");
}

TEST_F(ProgramTables, EmployeesAreFoundByNameInAnyCaseOnlyAmongFilteredRowsAndAfterARefresh) {
    employees_->SetIndexName("EmpName");
    // The index takes LastName first and then FirstName, and ignores case.
    ASSERT_TRUE(employees_->FindKey({Variant("DAVIS"), Variant("dee")}));
    EXPECT_EQ(EmpID(*employees_), 4);
    employees_->SetFilterText("EligibleFlag = True");
    employees_->SetFiltered(true);
    EXPECT_TRUE(employees_->FindKey({Variant("clark"), Variant("cy")}));
    // Brown exists, but his EligibleFlag is False. A key search sees only the rows the filter lets
    // through.
    EXPECT_FALSE(employees_->FindKey({Variant("Brown"), Variant("Bob")}));
    // Switched off before the search for Evans, because the other process appends that row without
    // setting EligibleFlag.
    employees_->SetFiltered(false);

    EXPECT_EQ(Other().Ask("appendemployee 5 Evans Eve"), "ok");
    // The row came from another process, so this table has to read its data again before the
    // search.
    employees_->Refresh();
    ASSERT_TRUE(employees_->FindKey({Variant("evans"), Variant("EVE")}));
    EXPECT_EQ(EmpID(*employees_), 5);
}

TEST_F(ProgramTables, KeyValuesBeyondTheKeyANameDifferingInCaseAndAnExclusiveOpenAreRefused) {
    EXPECT_EQ(MessageOf([&] {
                  std::vector<Variant> key = EntryKey(1, kWeek1, 1);
                  // The primary key has three fields. A fourth value is refused with an error
                  // rather than ignored.
                  key.push_back(Variant(1));
                  entries_->FindKey(key);
              }),
              "Field index out of range");

    reasons_->Append();
    reasons_->FieldByName("ReasonID").SetAsInteger(3);
    // ReasonID 3 is new, so only the name can collide: the index ReasonName ignores case and
    // already holds "Sick".
    reasons_->FieldByName("Reason").SetAsString("SICK");
    const componenttest::TEngineErrorSeen error = componenttest::EngineErrorOf([&] { reasons_->Post(); });
    EXPECT_EQ(error.Code, ZELTRA_KEYVIOL);
    EXPECT_NE(error.Message.find("index 'ReasonName'"), std::string::npos) << error.Message;
    // A failed post keeps the record in insert state with its values, so a user can correct it and
    // post again.
    EXPECT_EQ(reasons_->State(), dataset::TDataSetState::dsInsert);
    EXPECT_EQ(reasons_->FieldByName("Reason").AsString(), "SICK");
    EXPECT_EQ(reasons_->FieldByName("ReasonID").AsInteger(), 3);
    reasons_->Cancel();

    // The table's own handle must be closed first, so that the cursor of the other process is the
    // only thing in the way of the exclusive open.
    reasons_->Close();
    ASSERT_EQ(Other().Ask("opencursor Reason"), "ok");
    reasons_->SetExclusive(true);
    // Any engine error will do here; what matters is that the open is refused and the table stays
    // closed.
    EXPECT_NE(EngineCodeOf([&] { reasons_->Open(); }), 0);
    EXPECT_FALSE(reasons_->Active());
}

TEST_F(ProgramTables, ARangeOfEmployeesAndEntriesThatFollowTheirEmployee) {
    // Both limits belong to the range, so employees 2 and 3 remain.
    componenttest::ApplyIntegerRange(*employees_, "EmpID", 2, 3);
    EXPECT_EQ(componenttest::EmpIDs(*employees_), "2,3");
    employees_->CancelRange();
    EXPECT_EQ(componenttest::EmpIDs(*employees_), "1,2,3,4");

    dataset::TDataSource source;
    source.SetDataSet(employees_.get());
    employees_->First();
    entries_->SetMasterSource(&source);
    // Entries are now limited to those whose EmpID equals that of the current employee.
    entries_->SetMasterFields("EmpID");
    std::vector<int32_t> counts;
    // Each move of the employee narrows the entries anew, giving 2, 1, 1 and 0. The company entry
    // has EmpID 0, which no employee has, so it is in none of the counts.
    for (employees_->First(); !employees_->Eof(); employees_->Next())
        counts.push_back(entries_->RecordCount());
    EXPECT_EQ(counts, (std::vector<int32_t>{2, 1, 1, 0}));
    // The loop left the master on employee 4. EmpID is not set here, because a row appended under
    // the link takes it from the master, which also puts the row inside the current range.
    entries_->Append();
    entries_->FieldByName("WeekDate").SetAsDateTime(kWeek1);
    entries_->FieldByName("ReasonID").SetAsInteger(1);
    entries_->Post();
    EXPECT_EQ(EmpID(*entries_), 4);
    EXPECT_EQ(entries_->RecordCount(), 1);

    dataset::TDataSource back;
    back.SetDataSet(entries_.get());
    // The entries already follow the employees, so letting the employees follow the entries would
    // close a circle. The link is refused when it is set, before any row is read.
    EXPECT_EQ(MessageOf([&] { employees_->SetMasterSource(&back); }), "Circular data links are not allowed");
    // The data source is a local of this test and entries_ lives on until TearDown, so the link
    // has to go first.
    entries_->SetMasterSource(nullptr);
}

TEST_F(ProgramTables, ATableNameWithAFolderOrInAnotherCaseOpensTheTable) {
    TZELTRATable inItsFolder(nullptr);
    // No database name is set. The folder part of the table name becomes the database, and only
    // the rest names the table.
    inItsFolder.SetTableName(folder_.Path() + "/holvane");
    EXPECT_EQ(inItsFolder.DatabaseName(), WithEngineDelimiters(folder_.Path()));
    inItsFolder.Open();
    EXPECT_EQ(componenttest::EmpIDs(inItsFolder), "0,1,1,2,3");
    auto inOtherCase = NewTable("holvane");
    EXPECT_TRUE(inOtherCase->Exists());
    inOtherCase->Open();
    EXPECT_EQ(inOtherCase->RecordCount(), 5);
}

TEST_F(ProgramTables, TheDefinitionsOfHolvaneShowItsPrimaryAndChooseAnIndexForFields) {
    entries_->Close();
    TZELTRAIndexDefs& indexes = entries_->IndexDefs();
    indexes.Update();
    EXPECT_EQ(indexes.Items(0)->DisplayName(), "<Primary>");
    // EmpID is the first field of the primary key, so the primary index can serve a search on it
    // alone.
    EXPECT_EQ(indexes.GetIndexForFields("EmpID", false), indexes.Items(0));

    // An exact index wins over the primary the fields begin; a descending one never counts.
    entries_->FieldDefs().Update();
    // Add changes only the list in memory; the indexes exist in the table once AlterTable has run.
    indexes.Add("EmpDown", "EmpID", {dataset::TIndexOption::ixDescending});
    indexes.Add("ByEmp", "EmpID", {});
    TTableSettings keep;
    keep.LastAutoIncValue = -1;
    entries_->AlterTable(keep);
    // Marks the list as out of date, so that the lookups below work from what the altered table
    // really has.
    indexes.SetUpdated(false);
    // Three indexes begin with EmpID: the primary, EmpDown and ByEmp. EmpDown is out because it is
    // descending, and ByEmp matches the field exactly.
    EXPECT_EQ(indexes.GetIndexForFields("EmpID", false)->Name(), "ByEmp");
    // ByEmp lacks WeekDate, so only the primary, which begins with both fields, is left.
    EXPECT_EQ(indexes.GetIndexForFields("EmpID;WeekDate", false), indexes.Items(0));

    TZELTRAFieldDef& note = *entries_->FieldDefs().Add("Note", dataset::ftInteger);
    // Changing the type to string also gives the definition a size, 20, without one being set.
    note.SetDataType(dataset::ftString);
    EXPECT_EQ(note.Size(), 20);
    // The size is checked as it is set, so a bad one is refused before any table is created or
    // altered from it.
    EXPECT_EQ(MessageOf([&] { note.SetSize(600); }), "Invalid field size");
}

// ---- Record errors ---------------------------------------------------------------------------

TEST_F(ProgramTables, AnInsertErrorHandlerSeesTheFailingRowAndDecidesItsFate) {
    std::vector<std::string> seen;
    std::string retryName;
    // The handler below reads this variable at each call, so the test can change the answer
    // between posts without installing a new handler.
    TZELTRAEngine::TDataAction answer = TZELTRAEngine::TDataAction::daFail;
    GlobalEngine->OnInsertError = [&](TZELTRAEngine&, TZELTRASession* session, TZELTRADatabase*,
                                      const std::string& table, TZELTRARecord& record,
                                      const std::exception& e, TZELTRAEngine::TDataAction& action) {
        EXPECT_EQ(session, DefaultSession);
        // The action arrives preset to fail, so a handler that leaves it alone lets the error
        // through.
        EXPECT_EQ(action, TZELTRAEngine::TDataAction::daFail);
        const auto* engineError = dynamic_cast<const EZELTRAEngineError*>(&e);
        // Each call is noted as table, reason name and error code, such as "Reason:SICK:9729"; the
        // code would be 0 if the exception were not an engine error.
        seen.push_back(table + ":" + record.DataSet().FieldByName("Reason").AsString() + ":" +
                       std::to_string(engineError != nullptr ? engineError->ErrorCode : 0));
        // The handler may change the failing row itself, and a retry then posts the changed
        // values. The name is cleared after use, so it applies to one failure only.
        if (!retryName.empty()) record.DataSet().FieldByName("Reason").SetAsString(retryName);
        retryName.clear();
        action = answer;
    };
    bool updateErrorFired = false;
    GlobalEngine->OnUpdateError = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*, const std::string&,
                                      TZELTRARecord&, const std::exception&,
                                      TZELTRAEngine::TDataAction&) { updateErrorFired = true; };

    // Fail: the key violation reaches the poster unchanged.
    EXPECT_EQ(EngineCodeOf([&] { AppendReason(3, "SICK"); }), ZELTRA_KEYVIOL);
    // The failed row is still pending and has to be dropped before the next append.
    reasons_->Cancel();
    // Retry after the handler renamed the row: the renamed row is written.
    answer = TZELTRAEngine::TDataAction::daRetry;
    retryName = "Sick leave";
    // "sick" collides with "Sick", the handler renames the row to "Sick leave", and the second
    // attempt succeeds. The post returns normally, so no Cancel follows.
    AppendReason(3, "sick");
    // Abort: the post ends silently and writes nothing; the handler sees this
    // row, not the one of the retry before.
    answer = TZELTRAEngine::TDataAction::daAbort;
    // Number 3 now belongs to the renamed row, so this one takes 4 and can collide only by its
    // name.
    EXPECT_THROW(AppendReason(4, "VACATION"), rtl::EAbort);
    reasons_->Cancel();

    // One call for each failing post, and none for the retry that succeeded. The names are those
    // before the rename, because the handler notes the row before changing it.
    EXPECT_EQ(seen,
              (std::vector<std::string>{"Reason:SICK:9729", "Reason:sick:9729", "Reason:VACATION:9729"}));
    EXPECT_FALSE(updateErrorFired);
    reasons_->Refresh();
    std::string names;
    for (reasons_->First(); !reasons_->Eof(); reasons_->Next())
        names += reasons_->FieldByName("Reason").AsString() + ";";
    // In order of ReasonID the two first rows and the renamed one remain; neither the failed nor
    // the aborted row was written.
    EXPECT_EQ(names, "Vacation;Sick;Sick leave;");
}

TEST_F(ProgramTables, AnUpdateErrorGoesToItsOwnHandler) {
    std::string seen;
    GlobalEngine->OnUpdateError = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                      const std::string& table, TZELTRARecord& record, const std::exception&,
                                      TZELTRAEngine::TDataAction&) {
        // The action isn't touched, so it keeps its preset and the key violation still reaches the
        // caller of Post.
        seen = table + ":" + record.DataSet().FieldByName("Reason").AsString();
    };
    bool insertErrorFired = false;
    GlobalEngine->OnInsertError = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*, const std::string&,
                                      TZELTRARecord&, const std::exception&,
                                      TZELTRAEngine::TDataAction&) { insertErrorFired = true; };
    ASSERT_TRUE(reasons_->FindKey({Variant(2)}));
    reasons_->Edit();
    // Row 2 takes the name of row 1 in another case, which the name index counts as a duplicate.
    reasons_->FieldByName("Reason").SetAsString("vacation");
    EXPECT_EQ(EngineCodeOf([&] { reasons_->Post(); }), ZELTRA_KEYVIOL);
    reasons_->Cancel();
    EXPECT_EQ(seen, "Reason:vacation");
    // The kind of change decides which handler is asked: an edited row goes to the update handler
    // alone, just as the inserts in the test above never reached it.
    EXPECT_FALSE(insertErrorFired);
}

}  // namespace
}  // namespace zeltra
