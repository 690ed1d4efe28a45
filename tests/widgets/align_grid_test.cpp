// The aligned string grid: rows sorted with their objects, hidden columns,
// objects freed with their rows, and owner drawing in place of the grid's.
#include "platform/widgets/align_grid.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <memory>
#include <vector>

namespace {

using widgets::TStringAlignGrid;

// Origin is the row the marker was first set on; comparing it with column 1 after a sort shows
// whether the objects moved with their texts.
struct TMarker {
    int Origin = 0;
};

// Three rows: names in column 0, the row's first place in column 1, and
// a marker object on column 0.
class AlignGrid : public testing::Test {
protected:
    AlignGrid() : grid_(3, 4) {
        const std::vector<QString> names = {"Sick", "holiday", "Vacation", "Holiday"};
        for (int row = 0; row < 4; ++row) {
            grid_.SetCells(0, row, names[static_cast<size_t>(row)]);
            grid_.SetCells(1, row, QString::number(row));
            grid_.SetObject(0, row, std::make_shared<TMarker>(TMarker{row}));
        }
    }
    std::vector<QString> Column(int col) const {
        std::vector<QString> texts;
        for (int row = 0; row < grid_.RowCount(); ++row) texts.push_back(grid_.Cells(col, row));
        return texts;
    }

    TStringAlignGrid grid_;
};

TEST_F(AlignGrid, SortingMovesWholeRowsWithTheirObjectsAndKeepsEqualRowsInOrder) {
    // Case is ignored, so "holiday" in row 1 and "Holiday" in row 3 compare equal and form the tie
    // whose order the test watches.
    grid_.OnCompareRows = [this](int col, int a, int b) {
        return grid_.Cells(col, a).compare(grid_.Cells(col, b), Qt::CaseInsensitive);
    };
    grid_.SortColumn(0, true);
    EXPECT_EQ(Column(0), (std::vector<QString>{"holiday", "Holiday", "Sick", "Vacation"}));
    EXPECT_EQ(Column(1), (std::vector<QString>{"1", "3", "0", "2"}));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(grid_.Object<TMarker>(0, row)->Origin, grid_.Cells(1, row).toInt());

    // Descending turns round the unequal rows only. The tie stays 1 before 3, where reading the
    // ascending result backwards would give 3 before 1.
    grid_.SortColumn(0, false);
    EXPECT_EQ(Column(1), (std::vector<QString>{"2", "0", "1", "3"}));
}

TEST_F(AlignGrid, HiddenColumnsReadMinusOneAndObjectsGoWithTheirRows) {
    // Both -1 and 0 hide a column, and either reads back as -1; a positive width shows it again.
    grid_.SetColWidth(2, -1);
    grid_.SetColWidth(1, 0);
    grid_.SetColWidth(0, 80);
    EXPECT_EQ(grid_.ColWidth(2), -1);
    EXPECT_EQ(grid_.ColWidth(1), -1);
    EXPECT_EQ(grid_.ColWidth(0), 80);
    grid_.SetColWidth(1, 30);
    EXPECT_EQ(grid_.ColWidth(1), 30);

    // Weak pointers do not keep the markers alive, so they expire as soon as the grid lets go of
    // its own references.
    const std::weak_ptr<TMarker> last = grid_.Object<TMarker>(0, 3);
    const std::weak_ptr<TMarker> first = grid_.Object<TMarker>(0, 0);
    grid_.SetRowCount(3);
    EXPECT_TRUE(last.expired());
    grid_.SetObject(0, 0, nullptr);
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(grid_.Object<TMarker>(0, 0), nullptr);
    EXPECT_EQ(grid_.Object<TMarker>(2, 1), nullptr) << "a cell never set";
}

TEST_F(AlignGrid, TheOwnerPaintsEveryVisibleCellAndTheRowHeightIsItsOwn) {
    grid_.SetDefaultRowHeight(16);
    grid_.SetColWidth(2, -1);
    grid_.resize(300, 100);
    std::vector<std::pair<int, int>> painted;
    grid_.OnDrawCell = [&painted](QPainter& painter, const QRect& rect, int col, int row) {
        painter.fillRect(rect, Qt::yellow);
        painted.emplace_back(col, row);
    };
    grid_.show();
    // Grabbing renders the widget at once, so the draw handler has run before the painted cells
    // are checked.
    grid_.grab();
    EXPECT_EQ(grid_.DefaultRowHeight(), 16);
    EXPECT_EQ(grid_.rowHeight(3), 16);
    // Four rows of 16 take 64 of the 100 pixels of height, so the last row is within view and must
    // be painted.
    EXPECT_NE(std::find(painted.begin(), painted.end(), std::pair(1, 3)), painted.end());
    EXPECT_EQ(std::count_if(painted.begin(), painted.end(), [](const auto& cell) { return cell.first == 2; }),
              0);
}

// The rows are still in place while compared, so a tie on one column can be
// broken on another; the current row stays where it was.
TEST_F(AlignGrid, ARowCompareSeesBothRowsAndCanBreakTiesOnAnotherColumn) {
    grid_.SetRow(2);
    // Equal names fall back to column 1, larger first: for rows 1 and 3 the result is 3 - 1 = 2,
    // which puts row 3 ahead of row 1.
    grid_.OnCompareRows = [this](int col, int a, int b) {
        const int order = grid_.Cells(col, a).compare(grid_.Cells(col, b), Qt::CaseInsensitive);
        return order != 0 ? order : grid_.Cells(1, b).toInt() - grid_.Cells(1, a).toInt();
    };
    grid_.SortColumn(0, true);
    EXPECT_EQ(Column(1), (std::vector<QString>{"3", "1", "0", "2"}));
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(grid_.Object<TMarker>(0, row)->Origin, grid_.Cells(1, row).toInt());
    // The current row is kept by position, not by content: row 2 held "Vacation" before the sort
    // and holds "Sick" after it.
    EXPECT_EQ(grid_.Row(), 2);
}

}  // namespace
