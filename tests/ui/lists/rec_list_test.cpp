// The record list window's own behaviour, on a small list of its own: the
// stored sort and widths, header clicks, picking rows with the mouse and
// the keys, the buttons of an empty list, room for the scroll bar, and the
// toolbar layout.
#include "app/ui/lists/rec_list.h"

#include <gtest/gtest.h>

#include <QTest>
#include <set>

#include "app/ui/lists/align_grid_adapters.h"
#include "app/ui/lists/alt_registry.h"
#include "app/ui/application_globals.h"
#include "app/ui/common/screen_scaling.h"
#include "desktop/support/settings_folders.h"
#include "platform/desktop/program_settings.h"
#include "platform/desktop/settings_store.h"
#include "platform/widgets/scroll_width.h"

namespace holvane {
namespace {

// The list window stores its sort and widths here, so the tests can plant and read values without
// going through the window.
const std::string kStateKey = std::string(desktop::kProgramKey) + "\\State";

// Rows "r0".."rN-1"; column 2 holds digits in another order; the hidden
// column 3 a key.
class TTestList : public TfrmRecList {
public:
    // "TestList" is the prefix of the stored value names, TestListSort and TestListSettings.
    explicit TTestList(int rows) : TfrmRecList(nullptr, "TestList", Design()), rows_(rows) {}

    // The cells and pick objects are written before the base method runs, so that it finds the
    // rows complete. At least one grid row is kept even when the list is empty.
    void FillList() override {
        widgets::TStringAlignGrid& grid = grdRecList();
        grid.SetRowCount(std::max(rows_, 1));
        for (int row = 0; row < rows_; ++row) {
            grid.SetCells(0, row, QStringLiteral("r%1").arg(row));
            grid.SetCells(1, row, QStringLiteral("reason"));
            // Gives 0, 7, 4, 1, 8, 5 for the first six rows. The values stay distinct up to ten
            // rows, so a sort on this column has one possible order, and it differs from that of
            // column 0.
            grid.SetCells(2, row, QString::number(row * 7 % 10));
            grid.SetCells(3, row, QStringLiteral("k%1").arg(row));
            SetRowPick(grid, row);
        }
        TfrmRecList::FillList();
    }
    // The list must be filled before the base activation, whose results the tests then look at.
    void FormActivate() override {
        FillList();
        TfrmRecList::FormActivate();
    }
    // The base method decides first whether the action may go ahead. Only an action it did not
    // cancel is counted, so a refused edit leaves opened unchanged.
    void spdRecClick(TRecAction action) override {
        TfrmRecList::spdRecClick(action);
        if (!CancelAction()) ++opened;
    }
    void spdDeleteClick() override {
        TfrmRecList::spdDeleteClick();
        if (!CancelAction()) ++deleted;
    }

    // The name must be the object name of an existing child, since the pointer found is
    // dereferenced at once.
    QWidget& Child(const char* name) { return *findChild<QWidget*>(QString::fromLatin1(name)); }
    QStringList Column(int col) {
        QStringList texts;
        for (int row = 0; row < grdRecList().rowCount(); ++row) texts << grdRecList().Cells(col, row);
        return texts;
    }
    // Asks the window row by row, so the result is what it regards as picked and not what the grid
    // paints.
    std::set<int> Picked() const {
        std::set<int> rows;
        for (int row = 0; row < grdRecList().rowCount(); ++row)
            if (RowPicked(row)) rows.insert(row);
        return rows;
    }
    // The point is in viewport coordinates, which is why ClickRow sends its click to the viewport
    // and not to the grid.
    QPoint RowCentre(int row) {
        return grdRecList().visualRect(grdRecList().model()->index(row, 0)).center();
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(grdRecList().viewport(), Qt::LeftButton, modifiers, RowCentre(row));
    }

    int opened = 0;
    int deleted = 0;

private:
    // Three sections stand above four columns. The fourth column has no section and ends up
    // hidden, yet its cells still move with their rows when sorting.
    static TDesign Design() {
        TDesign design;
        design.Sections = {
            {QStringLiteral("Name"), 100}, {QStringLiteral("Reason"), 150}, {QStringLiteral("Value"), 60}};
        design.ColWidths = {99, 149, 60, 40};
        return design;
    }

    int rows_;
};

class RecList : public ::testing::Test {
protected:
    // The toolbar style and the resolution both affect the layout, so they are fixed before a
    // window is built and put back afterwards.
    RecList() : previousDpi_(ScreenDpi), previousToolBar_(PrefToolBar) {
        ScreenDpi = 96;
        PrefToolBar = 3;
        NoPrinter = false;
    }
    ~RecList() override {
        ScreenDpi = previousDpi_;
        PrefToolBar = previousToolBar_;
    }

    // Waits until the window is active, because the rows are filled on activation. The check is an
    // EXPECT, as GoogleTest allows ASSERT only in functions that return void.
    std::unique_ptr<TTestList> Open(int rows) {
        auto list = std::make_unique<TTestList>(rows);
        list->show();
        list->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(list.get()));
        return list;
    }
    void StoreSort(const std::string& value) {
        desktop::TSettingsKey(desktop::TSettingsScope::CurrentUser, kStateKey)
            .WriteString("TestListSort", value);
    }
    std::string Stored(const std::string& name) {
        TAltRegistry registry;
        return registry.OpenKeyReadOnly(kStateKey) ? registry.ReadString(name) : "(no key)";
    }

    desktoptest::SettingsFolders folders_;

private:
    int32_t previousDpi_;
    uint8_t previousToolBar_;
};

// Image 1 is the ascending arrow, 0 the descending one and -1 none. Only the first two stored
// widths are compared, since the third depends on the room left in the window.
TEST_F(RecList, WithoutAStoredSortTheFirstColumnSortsAscendingAndClosingStoresSortAndWidths) {
    auto list = Open(6);
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(list->hdrRecList().Section(0).ImageIndex(), 1);
    EXPECT_EQ(list->Column(0), (QStringList{"r0", "r1", "r2", "r3", "r4", "r5"}));
    EXPECT_TRUE(list->grdRecList().isColumnHidden(3));
    list->accept();
    EXPECT_EQ(Stored("TestListSort"), "0,0");
    EXPECT_EQ(Stored("TestListSettings").substr(0, 8), "100,150,");
}

// The 1 after the comma means descending, so 0, 7, 4, 1, 8, 5 comes out as 8, 7, 5, 4, 1, 0.
// Opening and closing without a click must leave the stored text as it was.
TEST_F(RecList, AStoredSortIsUsedAndWrittenBackOnClose) {
    StoreSort("2,1");
    auto list = Open(6);
    EXPECT_EQ(list->SortColumn(), 2);
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(list->hdrRecList().Section(2).ImageIndex(), 0);
    EXPECT_EQ(list->hdrRecList().Section(0).ImageIndex(), -1);
    EXPECT_EQ(list->Column(2), (QStringList{"8", "7", "5", "4", "1", "0"}));
    list->accept();
    EXPECT_EQ(Stored("TestListSort"), "2,1");
}

// Column 7 is well formed text but lies beyond the three sections. The stored direction is dropped
// along with it, so the list does not open descending.
TEST_F(RecList, AStoredSortOfAColumnWithoutSectionFallsBackToTheFirst) {
    StoreSort("7,1");
    auto list = Open(3);
    EXPECT_EQ(list->SortColumn(), 0);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(list->Column(0), (QStringList{"r0", "r1", "r2"}));
}

TEST_F(RecList, HeaderClicksFlipTheDirectionAndMoveTheArrow) {
    auto list = Open(6);
    widgets::TBTHeaderControl& header = list->hdrRecList();
    const auto clickSection = [&](int index) {
        // Ten pixels in from the section's start keeps the click off the border between two
        // sections.
        const int x = header.sectionViewportPosition(index) + 10;
        QTest::mouseClick(header.viewport(), Qt::LeftButton, {}, QPoint(x, header.height() / 2));
    };
    // The list opens ascending on column 0, so the first click there turns it descending and the
    // second turns it back. A click on another section starts ascending again, whatever the
    // previous direction.
    clickSection(0);
    EXPECT_FALSE(list->SortAscending());
    EXPECT_EQ(header.Section(0).ImageIndex(), 0);
    EXPECT_EQ(list->Column(0).first(), "r5");
    clickSection(0);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(header.Section(0).ImageIndex(), 1);
    clickSection(2);
    EXPECT_EQ(list->SortColumn(), 2);
    EXPECT_TRUE(list->SortAscending());
    EXPECT_EQ(header.Section(0).ImageIndex(), -1);
    EXPECT_EQ(header.Section(2).ImageIndex(), 1);
    EXPECT_EQ(list->Column(2), (QStringList{"0", "1", "4", "5", "7", "8"}));
    // The pick objects travel with their rows.
    EXPECT_EQ(list->Column(3), (QStringList{"k0", "k3", "k2", "k5", "k1", "k4"}));
}

TEST_F(RecList, ShiftPicksARangeCtrlTogglesAndAPlainClickPicksOne) {
    auto list = Open(8);
    // The first row is already picked when the window opens.
    EXPECT_EQ(list->Picked(), (std::set<int>{0}));
    list->ClickRow(2);
    EXPECT_EQ(list->AnchorRow(), 2);
    // The range runs from the anchor set by the plain click on row 2 to row 5, both included. The
    // Ctrl click then takes out row 3 and leaves the rest.
    list->ClickRow(5, Qt::ShiftModifier);
    EXPECT_TRUE(list->BlockSelect());
    EXPECT_EQ(list->Picked(), (std::set<int>{2, 3, 4, 5}));
    list->ClickRow(3, Qt::ControlModifier);
    EXPECT_EQ(list->Picked(), (std::set<int>{2, 4, 5}));
    // A block is not opened for editing.
    QTest::mouseDClick(list->grdRecList().viewport(), Qt::LeftButton, Qt::ControlModifier,
                       list->RowCentre(4));
    EXPECT_EQ(list->opened, 0);
    // A plain click ends the block, after which a double click opens the record again.
    list->ClickRow(1);
    EXPECT_FALSE(list->BlockSelect());
    EXPECT_EQ(list->Picked(), (std::set<int>{1}));
    QTest::mouseDClick(list->grdRecList().viewport(), Qt::LeftButton, {}, list->RowCentre(6));
    EXPECT_EQ(list->opened, 1);
}

// Delete and Return must not reach the list's actions from the grid, and Return must not close the
// dialog either, hence the check that it is still visible. Shift with Down extends the pick from
// row 0 to row 1; Down alone drops the block and moves on to row 2.
TEST_F(RecList, TheGridIgnoresTypingButArrowsPickAndAltPressesAButton) {
    auto list = Open(6);
    widgets::TStringAlignGrid& grid = list->grdRecList();
    grid.setFocus();
    for (int key :
         {int(Qt::Key_Delete), int(Qt::Key_A), int(Qt::Key_Return), int(Qt::Key_End), int(Qt::Key_PageDown)})
        QTest::keyClick(&grid, static_cast<Qt::Key>(key));
    EXPECT_EQ(grid.Row(), 0);
    EXPECT_EQ(list->deleted, 0);
    EXPECT_EQ(list->opened, 0);
    EXPECT_TRUE(list->isVisible());
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(grid.Row(), 1);
    EXPECT_TRUE(list->BlockSelect());
    EXPECT_EQ(list->Picked(), (std::set<int>{0, 1}));
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_FALSE(list->BlockSelect());
    EXPECT_EQ(grid.Row(), 2);
    // The accelerator presses the button, which clicks once its press has shown.
    QTest::keyClick(&grid, Qt::Key_N, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->opened == 1; }));
}

TEST_F(RecList, AnEmptyListDisablesEditDeleteAndPrintAndRefusesToDelete) {
    auto list = Open(0);
    // The grid was given one row even for an empty list, so an answer of false cannot simply
    // mirror that row count.
    EXPECT_FALSE(list->HasRows());
    EXPECT_FALSE(list->Child("spdEdit").isEnabled());
    EXPECT_FALSE(list->Child("spdDelete").isEnabled());
    EXPECT_FALSE(list->Child("spdPrint").isEnabled());
    EXPECT_TRUE(list->Child("spdNewRec").isEnabled());
    // Called directly, past the disabled button, to check that the method itself refuses. It sets
    // CancelAction, which keeps deleted at 0.
    list->spdDeleteClick();
    EXPECT_TRUE(list->CancelAction());
    EXPECT_EQ(list->deleted, 0);
}

TEST_F(RecList, FromTenRowsTheLastColumnLeavesRoomForTheScrollBar) {
    auto nine = Open(9);
    // Ten rows is the first count that makes room: the last column is narrower than with nine by
    // the scroll bar's width plus one pixel.
    auto ten = Open(10);
    EXPECT_EQ(nine->grdRecList().columnWidth(2) - ten->grdRecList().columnWidth(2),
              widgets::ScrollWidth() + 1);
    // With nine rows the last column takes what the first two leave of the grid's width, less 3
    // pixels.
    EXPECT_EQ(nine->grdRecList().columnWidth(2), nine->grdRecList().width() -
                                                     nine->grdRecList().columnWidth(0) -
                                                     nine->grdRecList().columnWidth(1) - 3);
}

TEST_F(RecList, ToolbarStyleZeroMovesThePanelAndCloseUp21Pixels) {
    auto designed = Open(3);
    // Changed between the two openings, so the first window keeps the layout of style 3 and can be
    // measured against the second.
    PrefToolBar = 0;
    auto small = Open(3);
    EXPECT_EQ(designed->Child("pnlRecList").y() - small->Child("pnlRecList").y(), 21);
    EXPECT_EQ(designed->Child("cmdClose").y() - small->Child("cmdClose").y(), 21);
    EXPECT_EQ(designed->height() - small->height(), 21);
    EXPECT_EQ(designed->Child("Bevel1").height() - small->Child("Bevel1").height(), 21);
}

}  // namespace
}  // namespace holvane
