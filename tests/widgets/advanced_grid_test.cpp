// The advanced string grid's column stretching: the last column takes what
// the others leave of the grid's width, growing and shrinking with it, but
// never so narrow that its caption is cut; the program's fitting is not told
// as the user's sizing.
#include "platform/widgets/advanced_grid.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

using widgets::TAdvStringGrid;

constexpr int kCols = 4;
constexpr int kOtherWidth = 60;

// Four columns of 60 with captions, shown so that its viewport has a size.
class AdvancedGrid : public testing::Test {
protected:
    AdvancedGrid() : grid_(kCols, 3) {
        for (int col = 0; col < kCols; ++col) grid_.SetCells(col, 0, QStringLiteral("Saturday %1").arg(col));
        grid_.SetDefaultColWidth(kOtherWidth);
        grid_.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid_.resize(400, 200);
        grid_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&grid_));
    }
    int Last() const { return grid_.ColWidth(kCols - 1); }
    int Others() const { return (kCols - 1) * kOtherWidth; }
    // The narrowest the last column is fitted to: its caption whole.
    int LeastLast() const { return grid_.horizontalHeader()->sectionSizeHint(kCols - 1); }
    int ScrollRange() const { return grid_.horizontalScrollBar()->maximum(); }

    TAdvStringGrid grid_;
};

TEST_F(AdvancedGrid, StretchingFitsTheLastColumnToWhatTheOthersLeaveAsTheGridResizes) {
    // Wider than some of the widths below leave it.
    grid_.SetColWidth(kCols - 1, 150);
    grid_.SetColumnStretch(true);
    EXPECT_TRUE(grid_.ColumnStretch());
    for (const int width : {400, 500, 300, 450}) {
        grid_.resize(width, 200);
        QCoreApplication::processEvents();
        EXPECT_EQ(Last(), grid_.GridWidth() - Others()) << width;
        EXPECT_EQ(ScrollRange(), 0) << width;
    }
    // Another column sized: the last one gives or takes the difference.
    grid_.SetColWidth(1, kOtherWidth + 30);
    EXPECT_EQ(Last(), grid_.GridWidth() - Others() - 30);
    grid_.SetColWidth(1, kOtherWidth);
    // Sizing the last column itself does not undo the fit.
    grid_.SetColWidth(kCols - 1, 10);
    EXPECT_EQ(Last(), grid_.GridWidth() - Others());
}

TEST_F(AdvancedGrid, TheLastColumnKeepsItsCaptionWholeAndTheGridScrollsWhenTheOthersFillIt) {
    grid_.SetColumnStretch(true);
    ASSERT_GT(LeastLast(), 0);
    // The others leave less than the caption needs.
    grid_.resize(Others() + LeastLast() / 2 + grid_.width() - grid_.GridWidth(), 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Last(), LeastLast());
    EXPECT_GT(ScrollRange(), 0) << "the columns are wider than the grid";
    // The others alone wider than the grid.
    grid_.resize(Others() / 2, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Last(), LeastLast());
    EXPECT_GT(ScrollRange(), 0);
}

TEST_F(AdvancedGrid, WithoutStretchingTheColumnsKeepTheirWidths) {
    grid_.SetColumnStretch(true);
    grid_.SetColumnStretch(false);
    EXPECT_FALSE(grid_.ColumnStretch());
    grid_.SetColWidth(kCols - 1, 40);
    grid_.resize(500, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(Last(), 40);
    for (int col = 0; col < kCols - 1; ++col) EXPECT_EQ(grid_.ColWidth(col), kOtherWidth) << col;
}

TEST_F(AdvancedGrid, OnlyTheUsersSizingIsToldAndTheFitFollowsIt) {
    QSignalSpy sizing(&grid_, &TAdvStringGrid::ColumnSizing);
    grid_.SetColumnStretch(true);
    grid_.resize(450, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(sizing.count(), 0) << "the program's fitting";

    grid_.horizontalHeader()->resizeSection(1, 100);  // as the user's drag does
    ASSERT_EQ(sizing.count(), 1);
    EXPECT_EQ(sizing[0][0].toInt(), 1);
    EXPECT_EQ(sizing[0][1].toInt(), 100);
    EXPECT_EQ(Last(), grid_.GridWidth() - Others() - (100 - kOtherWidth));
}

}  // namespace
