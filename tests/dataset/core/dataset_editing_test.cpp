// Edits on the array-backed dataset: the order of their events, the error
// handlers' retry, abort and fail, the required-field check, CheckBrowseMode,
// old and new values, and calculated fields kept apart from the record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/support/array_dataset.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/fields/field_classes.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

using testing::TArrayDataSet;
using Events = std::vector<std::string>;

// Ten rows behind a window of four, with a recorder on each edit and scroll event. The tests open
// the dataset themselves and clear the list where the first moves would be in the way.
class DataSetEditing : public ::testing::Test {
protected:
    void SetUp() override {
        rows.Fill(10);
        rows.UseBuffers(4);
        Record(rows.BeforeEdit, "BeforeEdit");
        Record(rows.AfterEdit, "AfterEdit");
        Record(rows.BeforeInsert, "BeforeInsert");
        Record(rows.AfterInsert, "AfterInsert");
        Record(rows.OnNewRecord, "OnNewRecord");
        Record(rows.BeforePost, "BeforePost");
        Record(rows.AfterPost, "AfterPost");
        Record(rows.BeforeCancel, "BeforeCancel");
        Record(rows.AfterCancel, "AfterCancel");
        Record(rows.BeforeDelete, "BeforeDelete");
        Record(rows.AfterDelete, "AfterDelete");
        Record(rows.BeforeScroll, "BeforeScroll");
        Record(rows.AfterScroll, "AfterScroll");
    }
    // Adds a suffix when the dataset is inserting at the moment of the event, so the expected
    // lists also fix where the state changes.
    void Record(TDataSetNotifyEvent& event, const char* name) {
        event = [this, name](TDataSet& dataSet) {
            events.push_back(name +
                             std::string(dataSet.State() == TDataSetState::dsInsert ? " (insert)" : ""));
        };
    }
    TField& Field(const char* name) { return rows.FieldByName(name); }
    // Reads the stored rows directly, not through the cursor, so it neither moves the dataset nor
    // adds events.
    std::vector<int32_t> Ids() const {
        std::vector<int32_t> ids;
        for (const auto& row : rows.Rows()) ids.push_back(row.id);
        return ids;
    }

    TArrayDataSet rows;
    Events events;
};

TEST_F(DataSetEditing, EventsOfEachEditInOrder) {
    rows.Open();
    rows.MoveBy(4);  // row 5
    events.clear();
    rows.Edit();
    Field("NAME").SetAsString("five");
    rows.Post();
    EXPECT_EQ(events, (Events{"BeforeEdit", "AfterEdit", "BeforePost", "AfterPost"}));
    EXPECT_EQ(rows.Rows()[4].name, "five");
    EXPECT_EQ(Field("ID").AsInteger(), 5);

    events.clear();
    rows.Insert();
    Field("ID").SetAsInteger(50);
    rows.Cancel();
    // The first two events still see the browse state, and so does AfterCancel. The insert counted
    // as a scroll away from row 5, and cancelling returns to that row.
    EXPECT_EQ(events, (Events{"BeforeInsert", "BeforeScroll", "OnNewRecord (insert)", "AfterInsert (insert)",
                              "AfterScroll (insert)", "BeforeCancel (insert)", "AfterCancel"}));
    EXPECT_EQ(rows.Rows().size(), 10u);
    EXPECT_EQ(Field("ID").AsInteger(), 5);

    events.clear();
    rows.Append();
    // ID is a required field, so a Post without it would be refused.
    Field("ID").SetAsInteger(11);
    rows.Post();
    EXPECT_EQ(events, (Events{"BeforeInsert", "BeforeScroll", "OnNewRecord (insert)", "AfterInsert (insert)",
                              "AfterScroll (insert)", "BeforePost (insert)", "AfterPost"}));
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Field("ID").AsInteger(), 11);
    EXPECT_TRUE(rows.Eof() || rows.RecNo() == 11);

    rows.First();
    rows.MoveBy(2);  // row 3: an insert goes before it
    rows.Insert();
    Field("ID").SetAsInteger(30);
    rows.Post();
    // The new row takes index 2 and pushes row 3 and those after it back by one.
    EXPECT_EQ(Ids(), (std::vector<int32_t>{1, 2, 30, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Field("ID").AsInteger(), 30);

    events.clear();
    rows.Delete();
    // The row under the cursor changes, so a delete fires the scroll events too. The cursor ends
    // on the row that followed, ID 3, and 12 rows become 11.
    EXPECT_EQ(events, (Events{"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}));
    EXPECT_EQ(Field("ID").AsInteger(), 3);
    EXPECT_EQ(rows.RecordCount(), 11);
}

TEST_F(DataSetEditing, PostErrorHandlerRetriesAbortsOrFails) {
    // The failures are the number of Post attempts the dataset lets fail. With two of them and
    // retry, the handler runs twice and the third attempt succeeds.
    struct Case {
        const char* what;
        TDataAction action;
        int32_t failures;
        int32_t handlerCalls;
        bool posted;
    };
    const Case cases[] = {
        {"retry after two failures succeeds", TDataAction::daRetry, 2, 2, true},
        {"abort is silent", TDataAction::daAbort, 1, 1, false},
        {"fail raises the error", TDataAction::daFail, 1, 1, false},
    };
    rows.Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t calls = 0;
        // The handler answers through the action reference. It holds references to variables of
        // this pass of the loop, so each pass has to set it anew.
        rows.OnPostError = [&](TDataSet&, const std::exception&, TDataAction& action) {
            ++calls;
            action = c.action;
        };
        rows.failingPosts = c.failures;
        rows.Edit();
        // The shortened texts still differ from case to case, so a row that kept an earlier value
        // is not mistaken for posted.
        const std::string name = std::string(c.what).substr(0, 20);
        Field("NAME").SetAsString(name);
        if (c.action == TDataAction::daAbort)
            EXPECT_THROW(rows.Post(), rtl::EAbort);
        else if (c.action == TDataAction::daFail)
            EXPECT_THROW(rows.Post(), rtl::EDatabaseError);
        else
            rows.Post();
        EXPECT_EQ(calls, c.handlerCalls);
        // A refused post stays in the edit with its values, whether the error was raised or
        // silent.
        EXPECT_EQ(rows.State(), c.posted ? TDataSetState::dsBrowse : TDataSetState::dsEdit);
        EXPECT_EQ(rows.Rows()[0].name == name, c.posted);
        // Ends the edit that a refused post left open, so the next case starts from browsing.
        rows.Cancel();
    }
}

TEST_F(DataSetEditing, EmptyRequiredFieldRefusesThePostAndKeepsTheInsert) {
    rows.Open();
    rows.Insert();
    Field("NAME").SetAsString("no id");
    try {
        rows.Post();
        FAIL() << "posted without ID";
    } catch (const rtl::EDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Field 'ID' must have a value");
    }
    // The refusal comes before anything is left behind: the state and the entered name survive, so
    // filling in the ID is enough to post.
    EXPECT_EQ(rows.State(), TDataSetState::dsInsert);
    EXPECT_EQ(Field("NAME").AsString(), "no id");
    Field("ID").SetAsInteger(99);
    rows.Post();
    // The insert started on row 1 and goes before it, so the new row is the first.
    EXPECT_EQ(rows.Rows().front().id, 99);
}

TEST_F(DataSetEditing, CheckBrowseModePostsAModifiedEditAndCancelsAnother) {
    rows.Open();
    rows.Edit();
    Field("NAME").SetAsString("changed");
    events.clear();
    rows.CheckBrowseMode();
    EXPECT_EQ(events, (Events{"BeforePost", "AfterPost"}));
    EXPECT_EQ(rows.Rows()[0].name, "changed");

    rows.Edit();
    events.clear();
    // Nothing was modified since Edit, so there is nothing worth posting and the edit is
    // cancelled.
    rows.CheckBrowseMode();
    EXPECT_EQ(events, (Events{"BeforeCancel", "AfterCancel"}));
    EXPECT_EQ(rows.State(), TDataSetState::dsBrowse);
}

TEST_F(DataSetEditing, OldAndNewValueInAnEdit) {
    rows.Open();
    rows.Next();
    rows.Edit();
    Field("NAME").SetAsString("two");
    // Reading the old value switches the dataset's state for a moment, which is why the state is
    // checked after both reads.
    EXPECT_EQ(Field("NAME").OldValue().AsString(), "row 2");
    EXPECT_EQ(Field("NAME").NewValue().AsString(), "two");
    EXPECT_EQ(rows.State(), TDataSetState::dsEdit) << "the state came back after each read";
    // Writes to the record being edited, just as SetAsString does, so Cancel below undoes it as
    // well.
    Field("NAME").SetNewValue(Variant("deux"));
    EXPECT_EQ(Field("NAME").AsString(), "deux");
    rows.Cancel();
    EXPECT_EQ(Field("NAME").AsString(), "row 2");
}

TEST_F(DataSetEditing, CalculatedFieldsLiveInTheirOwnAreaAcrossScrolling) {
    rows.FieldDefs().Update();
    // Once a field list is built by hand it has to hold the stored fields too, so each definition
    // gets its field before the calculated one is added.
    for (int32_t i = 0; i < rows.FieldDefs().Count(); ++i)
        rows.Fields().Add(rows.FieldDefs().Items(i)->CreateField(&rows));
    // The smart pointer gives up the field, and InsertComponent makes the dataset its owner.
    TField* twice = NewField(ftInteger).release();
    rows.InsertComponent(twice);
    twice->SetFieldName("TWICE");
    twice->SetFieldKind(TFieldKind::fkCalculated);
    rows.Fields().Add(twice);
    rows.OnCalcFields = [](TDataSet& dataSet) {
        dataSet.FieldByName("TWICE").SetAsInteger(dataSet.FieldByName("ID").AsInteger() * 2);
    };
    // Compared with the rows at the end, to show that calculated values never spilled into the
    // stored records.
    const auto before = rows.Rows();
    rows.Open();
    // The area holds the one calculated field: its data and one byte more.
    EXPECT_EQ(rows.CalcFieldsSize(), twice->DataSize() + 1);
    rows.MoveBy(6);
    EXPECT_EQ(twice->AsInteger(), 14);
    // Row 7 is current and the window of four holds rows 4 to 7, so row 5 is reached below without
    // a new calculation.
    const int32_t runs = rows.calcRuns;
    rows.MoveBy(-2);  // inside the window: no record is read again
    EXPECT_EQ(twice->AsInteger(), 10);
    EXPECT_EQ(rows.calcRuns, runs);
    EXPECT_THROW(twice->SetAsInteger(1), rtl::EDatabaseError) << "not in edit";

    rows.Edit();
    Field("ID").SetAsInteger(40);
    EXPECT_EQ(twice->AsInteger(), 80) << "recomputed on a field change";
    rows.Cancel();
    // Cancelling restores ID 5, and the calculated value must follow it back from 80 to 10.
    EXPECT_EQ(twice->AsInteger(), 10);
    // Going to the far end and back makes the window read its rows again, and the calculated
    // values with them.
    rows.Last();
    rows.First();
    EXPECT_EQ(twice->AsInteger(), 2);
    const auto after = rows.Rows();
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].name, before[i].name);

    rows.Close();
    delete twice;
    EXPECT_EQ(rows.FindField("TWICE"), nullptr) << "a freed field leaves the list";
    // The handler looks up TWICE, which is gone, so it must be removed before the dataset opens
    // again.
    rows.OnCalcFields = nullptr;
    rows.Open();
    EXPECT_EQ(rows.CalcFieldsSize(), 0);
    // The three fields made from the definitions stay; just the freed one is missing.
    EXPECT_EQ(rows.Fields().Count(), 3);
}

}  // namespace
}  // namespace dataset
