// The dataset's window over 100 rows with 10 buffers: moves across the
// window's edges, bookmarks, Resync and Refresh after the rows changed
// underneath, and a window rebuilt for another bookmark size.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dataset/support/array_dataset.h"
#include "platform/dataset/fields/field.h"
#include "platform/rtl/exceptions.h"

namespace dataset {
namespace {

using testing::TArrayDataSet;

class DataSetNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        rows.Fill(100);
        rows.UseBuffers(10);
        rows.Open();
    }
    int32_t Id() const { return rows.FieldByName("ID").AsInteger(); }
    std::string Name() const { return rows.FieldByName("NAME").AsString(); }
    // Works only while IDs and positions agree, so before rows are erased. A failed assertion
    // leaves this helper but not the calling test.
    void GoTo(int32_t id) {
        rows.First();
        rows.MoveBy(id - 1);
        ASSERT_EQ(Id(), id);
    }

    TArrayDataSet rows;
};

TEST_F(DataSetNavigation, MovesAcrossTheWindowEdgesWithExactPositions) {
    // The expected distance is the one really travelled, which is shorter than the one asked for
    // when an end stops the move.
    struct Step {
        const char* what;
        std::function<int32_t(TDataSet&)> move;
        int32_t moved;
        int32_t recNo;
        bool bof;
        bool eof;
    };
    // Moves without a result return their expected distance themselves, so that column tests
    // MoveBy alone. From row 99, MoveBy(-200) travels -98 to row 1. MoveBy(99) lands on row 100
    // without setting Eof; it takes a further move, stopped at the end, to set it.
    const Step steps[] = {
        {"First", [](TDataSet& d) { return (d.First(), 0); }, 0, 1, true, false},
        {"MoveBy(25)", [](TDataSet& d) { return d.MoveBy(25); }, 25, 26, false, false},
        {"Next", [](TDataSet& d) { return (d.Next(), 1); }, 1, 27, false, false},
        {"Prior", [](TDataSet& d) { return (d.Prior(), -1); }, -1, 26, false, false},
        {"MoveBy(-12)", [](TDataSet& d) { return d.MoveBy(-12); }, -12, 14, false, false},
        {"Last", [](TDataSet& d) { return (d.Last(), 0); }, 0, 100, false, true},
        {"MoveBy(1) at the end", [](TDataSet& d) { return d.MoveBy(1); }, 0, 100, false, true},
        {"Prior from the end", [](TDataSet& d) { return d.MoveBy(-1); }, -1, 99, false, false},
        {"MoveBy(-200)", [](TDataSet& d) { return d.MoveBy(-200); }, -98, 1, true, false},
        {"MoveBy(-1) at the start", [](TDataSet& d) { return d.MoveBy(-1); }, 0, 1, true, false},
        {"MoveBy(99) onto the last", [](TDataSet& d) { return d.MoveBy(99); }, 99, 100, false, false},
        {"Next past the last", [](TDataSet& d) { return d.MoveBy(1); }, 0, 100, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(step.move(rows), step.moved);
        EXPECT_EQ(rows.RecNo(), step.recNo);
        // The rows are filled with IDs 1 to 100, so the ID equals the record number throughout
        // this test.
        EXPECT_EQ(Id(), step.recNo);
        EXPECT_EQ(rows.Bof(), step.bof);
        EXPECT_EQ(rows.Eof(), step.eof);
        EXPECT_LE(rows.WindowRecordCount(), 10);
    }
    EXPECT_EQ(rows.RecordCount(), 100);
}

TEST_F(DataSetNavigation, BookmarkFindsItsRowAfterEarlierRowsWentAway) {
    GoTo(50);
    const TBookmark bookmark = rows.GetBookmark();
    rows.First();
    rows.Delete();  // rows 1 and 2 through the dataset, rows 3 to 5 behind its back
    rows.Delete();
    EXPECT_EQ(Id(), 3);
    // The index counts the stored rows from 0, so erasing index 0 three times removes IDs 3, 4 and
    // 5.
    for (int i = 0; i < 3; ++i) rows.EraseRow(0);
    rows.GotoBookmark(bookmark);
    EXPECT_EQ(Id(), 50);
    // Five earlier rows are gone, so ID 50 is now record 45. The bookmark has to find the row
    // itself, not a position.
    EXPECT_EQ(rows.RecNo(), 45);
    // The window is rebuilt around the row found: index 4 of 0 to 9.
    EXPECT_EQ(rows.ActiveRecord(), 4) << "in the middle of the window";
    rows.Next();
    EXPECT_EQ(Id(), 51);
    EXPECT_EQ(rows.RecordCount(), 95);
}

TEST_F(DataSetNavigation, ResyncAndRefreshShowRowsThatChangedUnderTheWindow) {
    // Arriving from above puts row 20 in the last of the ten buffers.
    GoTo(20);
    rows.MoveBy(-5);  // row 15, with rows 11 to 20 in the window
    // The index counts from 0, so 15 is the row with ID 16.
    rows.SetRowName(15, "renamed 16");
    rows.EraseRow(16);  // row 17
    rows.Next();
    EXPECT_EQ(Name(), "row 16") << "the window still holds the row as read";
    // Reads the window again around the current row, which shows the new name and drops the erased
    // row.
    rows.Refresh();
    EXPECT_EQ(Id(), 16);
    EXPECT_EQ(Name(), "renamed 16");
    rows.Next();
    EXPECT_EQ(Id(), 18);
    // With ID 17 erased, ID 18 moved up to record 17.
    EXPECT_EQ(rows.RecNo(), 17);
    rows.MoveBy(-2);
    EXPECT_EQ(Id(), 15);

    // The current row, ID 15, falls outside the new range. An exact Resync may not settle for a
    // neighbour, so it raises.
    rows.SetRange([](const TArrayDataSet::Row& row) { return row.id > 90; });
    EXPECT_THROW(rows.Resync(TResyncMode{TResyncModeFlag::rmExact}), rtl::EDatabaseError);
}

TEST_F(DataSetNavigation, WindowRebuiltForAnotherBookmarkSizeKeepsTheRow) {
    GoTo(30);
    // Each buffer holds a bookmark, so another size means new buffers; the current row must
    // survive the change.
    rows.SwitchBookmarkSize(8);
    EXPECT_EQ(Id(), 30);
    EXPECT_EQ(rows.GetBookmark().size(), 8u);
    // Taken after the switch, so it has the new size; coming back from the last row proves that
    // such a bookmark can be found again.
    const TBookmark bookmark = rows.GetBookmark();
    rows.Next();
    EXPECT_EQ(Id(), 31);
    rows.Last();
    rows.GotoBookmark(bookmark);
    EXPECT_EQ(Id(), 30);
}

TEST_F(DataSetNavigation, EmptyDatasetIsAtBothEnds) {
    // A range that accepts no row empties a dataset that is already open, and First makes the
    // window read again.
    rows.SetRange([](const TArrayDataSet::Row&) { return false; });
    rows.First();
    EXPECT_TRUE(rows.IsEmpty());
    EXPECT_TRUE(rows.Bof());
    EXPECT_TRUE(rows.Eof());
    EXPECT_EQ(rows.MoveBy(5), 0);
    // Without a current row there is nothing to mark, so the bookmark is empty; likewise the field
    // below reads as null instead of raising.
    EXPECT_TRUE(rows.GetBookmark().empty());
    EXPECT_TRUE(rows.FieldByName("id").IsNull()) << "fields are found without regard to case";
}

}  // namespace
}  // namespace dataset
