// The dataset over a cursor: positions and bookmarks, counts with and
// without filters, an edit of a row another session changed, a record
// whose buffer is past 65,535 bytes, display labels and origins of the
// fields, and the block size of the cursor while the window fills.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/support/dataset_table.h"
#include "cursor/support/cursor_fixture.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/core/data_link.h"
#include "platform/dataset/fields/field.h"
#include "platform/dataset/fields/field_classes.h"
#include "platform/dataset/fields/text_fields.h"

namespace zeltra {
namespace {

using componenttest::EmpIDs;
using componenttest::MessageOf;
using componenttest::TTestTable;

// Drives a table component over the fixture's five-row Absence table, already open in table_ when
// a case starts. Cases about positions, filters and edits act on table_ directly, while those
// needing another record layout first create a table in database_ and open their own component on
// it. Persistent fields have to be added before that component opens. Expected values rest on the
// fixture's rows, numbered 1 to 5 by EmpID, so a change to those rows changes the results here.
class ZeltraDataSet : public componenttest::AbsenceTest {};

// Persistent fields, one for each definition of the table.
void AddDefinedFields(TTestTable& table) {
    // Runs on a table that is still closed, so the definitions are loaded first; with an empty
    // list the loop would add no field.
    table.FieldDefs().Update();
    for (int32_t i = 0; i < table.FieldDefs().Count(); ++i)
        table.Fields().Add(table.FieldDefs().Items(i)->CreateField(&table));
}

TEST_F(ZeltraDataSet, RecNoOfItsOwnValueFiresNoScroll) {
    int scrolls = 0;
    table_->AfterScroll = [&](dataset::TDataSet&) { ++scrolls; };
    table_->First();
    table_->Next();
    // First and Next may have fired the event themselves, so the count restarts here and covers
    // the SetRecNo calls alone.
    scrolls = 0;
    EXPECT_EQ(table_->RecNo(), 2);
    table_->SetRecNo(2);
    EXPECT_EQ(scrolls, 0);
    // A real move, from 2 to 4, fires one scroll although it passes over record 3.
    table_->SetRecNo(4);
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(table_->FieldByName("EmpID").AsInteger(), 4);
    EXPECT_EQ(table_->RecordCount(), 5);
}

TEST_F(ZeltraDataSet, BookmarksCompareWithNilOnEitherSideAndLeadBack) {
    table_->SetRecNo(3);
    const dataset::TBookmark third = table_->GetBookmark();
    const dataset::TBookmark none;
    EXPECT_EQ(table_->CompareBookmarks(none, none), 0);
    // An empty bookmark orders after a real one, whichever side it stands on; two empty ones are
    // equal.
    EXPECT_EQ(table_->CompareBookmarks(third, none), -1);
    EXPECT_EQ(table_->CompareBookmarks(none, third), 1);
    table_->First();
    EXPECT_EQ(table_->CompareBookmarks(table_->GetBookmark(), third), -1);
    // The cursor stands on the first record by now, so reading Clark proves the jump and not a
    // position left over.
    table_->GotoBookmark(third);
    EXPECT_EQ(table_->FieldByName("Name").AsString(), "Clark");
    EXPECT_TRUE(table_->BookmarkValid(third));
}

TEST_F(ZeltraDataSet, EditOfARowAnotherSessionChangedFailsWithTheReReadRowAsOldRecord) {
    // table_ takes up row 2 before the other session writes it, which makes its copy stale by the
    // time of the Edit.
    table_->SetRecNo(2);
    // Another session writes the row first.
    TZELTRASession other(nullptr);
    other.SetSessionName("Other");
    TZELTRADatabase otherDatabase(&other);
    otherDatabase.SetDatabaseName("Shared");
    // Same folder under a second session, so both components work on the same table files.
    otherDatabase.SetDirectory(folder_.Path());
    {
        // The inner scope destroys this component before table_ tries its edit, leaving the posted
        // row as the only trace of the other session.
        TTestTable theirs(otherDatabase, "Absence");
        theirs.Open();
        theirs.SetRecNo(2);
        theirs.Edit();
        theirs.FieldByName("Days").SetAsInteger(30);
        theirs.Post();
    }
    EXPECT_EQ(componenttest::EngineCodeOf([&] { table_->Edit(); }), ZELTRA_KEYORRECDELETED);
    // The failed Edit leaves the dataset browsing, and the old value of 30 is what the other
    // session posted, so the row was read again on the way to the error.
    EXPECT_EQ(table_->State(), dataset::TDataSetState::dsBrowse);
    EXPECT_EQ(table_->FieldByName("Days").OldValue().AsInteger(), 30);
}

TEST_F(ZeltraDataSet, AFilteredCountIsTheMatchesOrWithoutFilterCountsTheTablesTotal) {
    table_->SetFilterText("DeletedBy = 'E12'");
    table_->SetFiltered(true);
    EXPECT_EQ(table_->RecordCount(), 2);
    // This switch belongs to the engine, not the table: RecordCount then ignores the filter and
    // gives 5, while GetExactRecordCount still gives the 2 matches. It is set back at the end
    // because later cases share the engine.
    GlobalEngine->FilterRecordCounts = false;
    EXPECT_EQ(table_->RecordCount(), 5);
    EXPECT_EQ(table_->GetExactRecordCount(), 2);
    GlobalEngine->FilterRecordCounts = true;
}

TEST_F(ZeltraDataSet, AppendPostDeleteAndCancelReachTheTable) {
    table_->Append();
    table_->FieldByName("EmpID").SetAsInteger(9);
    table_->FieldByName("Name").SetAsString("Irwin");
    table_->Post();
    table_->FlushBuffers();
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5,9");
    // Relies on the appended row still being current after EmpIDs has listed the table; the Delete
    // below takes away that same row.
    table_->Edit();
    table_->FieldByName("Name").SetAsString("Ignored");
    table_->Cancel();
    EXPECT_EQ(table_->FieldByName("Name").AsString(), "Irwin");
    table_->Delete();
    EXPECT_EQ(EmpIDs(*table_), "1,2,3,4,5");
    // After the Delete the dataset is browsing, where assigning a field raises an error instead of
    // starting an edit.
    EXPECT_EQ(MessageOf([&] { table_->FieldByName("Name").SetAsString("x"); }),
              "Table is not in edit or insert mode");
}

TEST_F(ZeltraDataSet, ARecordBufferPastSixtyFourKilobytesOpens) {
    // 127 strings of 512 characters: a record of about 65,300 bytes, close to
    // the engine's largest, and calculated fields on top of it.
    std::vector<TFieldDefinition> fields = {cursortest::Field(1, "ID", fieldtype::Integer)};
    // Numbers 2 to 128 give 127 strings, 65,024 characters in all; the 1000 of the calculated
    // field carry the buffer over 65,535.
    for (int16_t n = 2; n <= 128; ++n)
        fields.push_back(cursortest::Field(n, "S" + std::to_string(n), fieldtype::String, 512));
    componenttest::CreateTable(*database_, "Wide", fields);
    TTestTable wide(*database_, "Wide");
    AddDefinedFields(wide);
    auto* calculated = new dataset::TStringField(&wide);
    calculated->SetSize(1000);
    calculated->SetFieldName("Summary");
    calculated->SetFieldKind(dataset::TFieldKind::fkCalculated);
    wide.Fields().Add(calculated);
    // Builds 900 + 512 = 1412 characters for a field of size 1000, so the value is cut to the 900
    // x and the first 100 z.
    wide.OnCalcFields = [](dataset::TDataSet& dataSet) {
        dataSet.FieldByName("Summary").SetAsString(std::string(900, 'x') +
                                                   dataSet.FieldByName("S128").AsString());
    };
    wide.Open();
    // Stops the case if the buffer is smaller, since the checks after it would no longer test the
    // large size.
    ASSERT_GT(wide.RecordBufferSize(), 65535);
    wide.Append();
    wide.FieldByName("ID").SetAsInteger(1);
    // S128 is the last stored field, so its data lies at the far end of the record.
    wide.FieldByName("S128").SetAsString(std::string(512, 'z'));
    wide.Post();
    wide.First();
    EXPECT_EQ(wide.FieldByName("S128").AsString(), std::string(512, 'z'));
    EXPECT_EQ(calculated->AsString(), std::string(900, 'x') + std::string(100, 'z'));
}

TEST_F(ZeltraDataSet, DescriptionsBecomeDisplayLabelsOnlyWhenAskedAndEveryStoredFieldKnowsItsOrigin) {
    using cursortest::Field;
    std::vector<TFieldDefinition> fields = {Field(1, "ID", fieldtype::Integer),
                                            Field(2, "Place", fieldtype::String, 20)};
    fields[1].SetDescription("Where to");
    componenttest::CreateTable(*database_, "Trip", fields);
    TTestTable trip(*database_, "Trip");
    AddDefinedFields(trip);
    auto* calculated = new dataset::TStringField(&trip);
    calculated->SetFieldName("Label");
    calculated->SetFieldKind(dataset::TFieldKind::fkCalculated);
    trip.Fields().Add(calculated);
    // Gives each field as label@origin; the calculated field has no column behind it, so nothing
    // follows its @.
    const auto seen = [&] {
        std::string labels;
        for (const char* name : {"ID", "Place", "Label"}) {
            const dataset::TField& field = trip.FieldByName(name);
            labels += field.DisplayLabel() + "@" + field.Origin() + " ";
        }
        return labels;
    };

    trip.Open();
    EXPECT_EQ(seen(), "ID@Trip.ID Place@Trip.Place Label@ ");
    trip.SetAutoDisplayLabels(true);
    EXPECT_EQ(seen(), "ID@Trip.ID Where to@Trip.Place Label@ ") << "at once when switched on";
    trip.Close();
    // Clears the label while the table is closed; otherwise the one set earlier would satisfy the
    // last check without the open doing anything.
    trip.FieldByName("Place").SetDisplayLabel("");
    trip.Open();
    EXPECT_EQ(seen(), "ID@Trip.ID Where to@Trip.Place Label@ ") << "and at each open";
}

// Records the cursor's block size at each record the window reads.
class BlockSizeWatch : public TTestTable {
public:
    using TTestTable::TTestTable;
    std::vector<int32_t> Seen;

protected:
    dataset::TGetResult GetRecord(dataset::TRecordBuffer buffer, dataset::TGetMode mode,
                                  bool doCheck) override {
        // Noted before the inherited call, so each entry is the size in force when that read
        // begins.
        Seen.push_back(Cursor()->RecordBlockSize);
        return TTestTable::GetRecord(buffer, mode, doCheck);
    }
};

TEST_F(ZeltraDataSet, TheWindowFillsWithBlocksAsLargeAsItAndTheBlockSizeComesBack) {
    BlockSizeWatch watched(*database_, "Absence");
    watched.SetRecordBlockSize(2);
    dataset::TDataSource source;
    source.SetDataSet(&watched);
    dataset::TDataLink link;
    link.SetDataSource(&source);
    // The link asks for a window of four records and is attached before Open, so the opening fill
    // already uses it.
    link.SetBufferCount(4);
    watched.Open();
    ASSERT_EQ(watched.BufferCount(), 4);
    // The larger of block size 2 and window 4 applies during the fill, one entry for each of the
    // four reads; afterwards the cursor has its 2 back.
    EXPECT_EQ(watched.Seen, (std::vector<int32_t>{4, 4, 4, 4}));
    EXPECT_EQ(watched.Cursor()->RecordBlockSize, 2);
    watched.Seen.clear();
    watched.Last();
    // The jump to the last record is a single read at the cursor's own size; the three records
    // before it fill the window at 4.
    EXPECT_EQ(watched.Seen, (std::vector<int32_t>{2, 4, 4, 4}))
        << "the last record, then the window before it";
    EXPECT_EQ(watched.Cursor()->RecordBlockSize, 2);

    // A block size above the window's stays.
    watched.SetRecordBlockSize(9);
    watched.Seen.clear();
    watched.First();
    // With 9 against a window of 4 the larger is again used, so the fill does not lower a bigger
    // setting.
    EXPECT_EQ(watched.Seen, (std::vector<int32_t>{9, 9, 9, 9}));
    link.SetDataSource(nullptr);
}

}  // namespace
}  // namespace zeltra
