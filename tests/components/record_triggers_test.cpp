// The engine component's record triggers on a real table: what a handler
// changes before a write is written, what it sees after it, the old values,
// how its exceptions reach the writer, and the one-record dataset it gets.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace zeltra {
namespace {

using dataset::Variant;

// Starts each test with a table that holds one record, 1 "Holiday". The handlers under test are
// set on the engine component that the whole process shares, not on the table, so a handler left
// behind would also run for later tests.
class RecordTriggers : public componenttest::DatasetTest {
protected:
    // The first record is appended before a test sets its handlers, so it reaches none of them,
    // and counts and captured names start clean.
    void SetUp() override {
        DatasetTest::SetUp();
        componenttest::CreateTable(*database_, "Reason",
                                   {cursortest::Field(1, "ReasonID", fieldtype::Integer),
                                    cursortest::Field(2, "ReasonName", fieldtype::String, 30)});
        // The table finds its database by name: "Holvane" is the name DatasetTest gives the
        // database it opens.
        reason_ = std::make_unique<TZELTRATable>(nullptr);
        reason_->SetDatabaseName("Holvane");
        reason_->SetTableName("Reason");
        reason_->Open();
        AppendReason(1, "Holiday");
    }
    // The handlers capture locals of the test body by reference, and those are gone by now, so
    // they are cleared before anything else. The table is then freed before the base frees its
    // database.
    void TearDown() override {
        for (auto* event : {&GlobalEngine->BeforeInsertTrigger, &GlobalEngine->AfterInsertTrigger,
                            &GlobalEngine->BeforeUpdateTrigger, &GlobalEngine->AfterUpdateTrigger})
            *event = nullptr;
        reason_.reset();
        DatasetTest::TearDown();
    }
    // When a handler makes Post raise, the table stays in insert state with the new record
    // pending, and the caller has to Cancel it.
    void AppendReason(int32_t id, const std::string& name) {
        reason_->Append();
        reason_->FieldByName("ReasonID").SetAsInteger(id);
        reason_->FieldByName("ReasonName").SetAsString(name);
        reason_->Post();
    }
    // The name the table holds for the reason, read again from the file.
    std::string StoredName(int32_t id) {
        // Without the refresh a check could be answered from what the table already has in memory.
        // A key that isn't found gives the marker "<missing>", which no test uses as a name.
        reason_->Refresh();
        if (!reason_->FindKey({Variant(id)})) return "<missing>";
        return reason_->FieldByName("ReasonName").AsString();
    }
    // A failed ASSERT here leaves only this helper; the calling test goes on. As with
    // AppendReason, an exception from Post leaves the change pending.
    void Rename(int32_t id, const std::string& name) {
        ASSERT_TRUE(reason_->FindKey({Variant(id)}));
        reason_->Edit();
        reason_->FieldByName("ReasonName").SetAsString(name);
        reason_->Post();
    }

    std::unique_ptr<TZELTRATable> reason_;
};

// The name goes from "Holiday" to "Vacation" by the edit, then to "Vacation (paid)" in the before
// handler. The after handler must see that last value, and none of its own three attempts to
// change it may reach the table.
TEST_F(RecordTriggers, ABeforeUpdateChangeIsWrittenAndTheAfterUpdateSeesItOnly) {
    std::string oldName, seenAfter, tableName;
    GlobalEngine->BeforeUpdateTrigger = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                            const std::string& table, TZELTRARecord& record) {
        tableName = table;
        dataset::TField& name = record.DataSet().FieldByName("ReasonName");
        // During the update the field has two values: OldValue still gives "Holiday", while
        // AsString gives the "Vacation" about to be written.
        oldName = name.OldValue().AsString();
        name.SetAsString(name.AsString() + " (paid)");
    };
    GlobalEngine->AfterUpdateTrigger = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                           const std::string&, TZELTRARecord& record) {
        dataset::TField& name = record.DataSet().FieldByName("ReasonName");
        seenAfter = name.AsString();
        // Not in edit state: the write is ignored, and Post and Cancel write nothing.
        name.SetAsString("ignored");
        record.DataSet().Edit();
        name.SetAsString("never written");
        record.DataSet().Post();
        record.DataSet().Edit();
        name.SetAsString("never written either");
        record.DataSet().Cancel();
    };
    Rename(1, "Vacation");
    EXPECT_EQ(tableName, "Reason");
    EXPECT_EQ(oldName, "Holiday");
    EXPECT_EQ(seenAfter, "Vacation (paid)");
    // Read again from the table, because seenAfter only proves what the handler was shown.
    EXPECT_EQ(StoredName(1), "Vacation (paid)");
}

// The handlers see a dataset of their own rather than the table: the table holds two reasons after
// the insert, yet a walk through the record's dataset visits one.
TEST_F(RecordTriggers, TheRecordDatasetShowsOneRecord) {
    int32_t count = 0, visited = 0;
    bool bofAfterPrior = false;
    GlobalEngine->BeforeInsertTrigger = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                            const std::string&, TZELTRARecord& record) {
        TZELTRARecordDataSet& one = record.DataSet();
        count = one.RecordCount();
        EXPECT_TRUE(record.IsEditing());
        EXPECT_EQ(one.FieldByName("ReasonName").AsString(), "Sick");
    };
    GlobalEngine->AfterInsertTrigger = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                           const std::string&, TZELTRARecord& record) {
        TZELTRARecordDataSet& one = record.DataSet();
        for (one.First(); !one.Eof(); one.Next()) ++visited;
        one.First();
        // From the only record there is nothing before it, so Prior stays put and raises Bof.
        one.Prior();
        bofAfterPrior = one.Bof();
    };
    AppendReason(2, "Sick");
    EXPECT_EQ(count, 1);
    EXPECT_EQ(visited, 1);
    EXPECT_TRUE(bofAfterPrior);
    EXPECT_EQ(StoredName(2), "Sick");
}

// The inserts go to Reason, then Employee, then Reason again. The third one matters: after another
// table's fields were shown, the first table's fields must come back.
TEST_F(RecordTriggers, EachTableShowsItsOwnFields) {
    componenttest::CreateTable(*database_, "Employee",
                               {cursortest::Field(1, "EmpID", fieldtype::Integer),
                                cursortest::Field(2, "EmpName", fieldtype::String, 40)});
    std::vector<std::string> seen;
    GlobalEngine->BeforeInsertTrigger = [&](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                            const std::string& table, TZELTRARecord& record) {
        // Fields counts from 0, so Fields(1) is the second field: ReasonName in one table, EmpName
        // in the other.
        seen.push_back(table + ":" + record.DataSet().Fields().Fields(1)->FieldName());
    };
    AppendReason(2, "Sick");
    {
        TZELTRATable employee(nullptr);
        employee.SetDatabaseName("Holvane");
        employee.SetTableName("Employee");
        employee.Open();
        employee.Append();
        employee.FieldByName("EmpID").SetAsInteger(7);
        employee.FieldByName("EmpName").SetAsString("Adams");
        employee.Post();
    }
    AppendReason(3, "Training");
    EXPECT_EQ(seen, (std::vector<std::string>{"Reason:ReasonName", "Employee:EmpName", "Reason:ReasonName"}));
}

// An exception the engine doesn't know is wrapped: the writer gets engine error 11314, with the
// table's name and the original text in its message.
TEST_F(RecordTriggers, APlainExceptionBecomesTheTriggerErrorAndNothingIsWritten) {
    GlobalEngine->BeforeInsertTrigger = [](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                           const std::string&, TZELTRARecord&) {
        throw std::runtime_error("Reasons are closed");
    };
    try {
        AppendReason(3, "Training");
        // FAIL returns from the test instead of throwing, so the catch below can't take it for the
        // expected error.
        FAIL() << "the insert went through";
    } catch (const EZELTRAEngineError& e) {
        EXPECT_EQ(e.ErrorCode, 11314);
        EXPECT_NE(std::string(e.what()).find(
                      "An error occurred during a trigger on the table 'Reason' - Reasons are closed"),
                  std::string::npos)
            << e.what();
    }
    // The refused Post leaves the insert open. It is cancelled before StoredName refreshes and
    // searches the table, and the count of 1 is the "Holiday" record from SetUp.
    EXPECT_EQ(reason_->State(), dataset::TDataSetState::dsInsert);
    reason_->Cancel();
    EXPECT_EQ(StoredName(3), "<missing>");
    EXPECT_EQ(reason_->RecordCount(), 1);
}

// An error raised through the engine keeps its own code, 9729, and isn't wrapped in 11314 as a
// plain exception is.
TEST_F(RecordTriggers, AnEngineErrorPassesUnchanged) {
    GlobalEngine->BeforeUpdateTrigger = [](TZELTRAEngine&, TZELTRASession*, TZELTRADatabase*,
                                           const std::string&,
                                           TZELTRARecord&) { GetDataEngine().RaiseError(9729); };
    EXPECT_EQ(componenttest::EngineCodeOf([&] { Rename(1, "Leave"); }), 9729);
    // The edit that failed is still pending; dropping it lets StoredName read what the table
    // really holds.
    reason_->Cancel();
    EXPECT_EQ(StoredName(1), "Holiday");
}

}  // namespace
}  // namespace zeltra
