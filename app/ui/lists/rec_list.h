#pragma once
// The base of the record list windows: a toolbar of numbered speed buttons,
// a header bar over a grid with one row per record (some columns hidden
// past the visible ones), and a Close button. It owns what every list
// shares: picking rows (one row, a Shift range, Ctrl toggles), sorting by a
// click on a header section with the sort kept per list in "<ListName>Sort",
// the widths kept in "<ListName>Settings", the toolbar laid out by the
// toolbar preference, and the buttons enabled by whether the list has rows.
//
// The first showing activates the window: a descendant's FormActivate fills
// the grid (FillList, one pick object per row) and then runs the base's. A
// descendant calls the base New/Edit and Delete handlers first and stops
// when CancelAction is set.
// Lifecycle: created (state loaded) -> first fill -> activated -> user work
// -> closed (sort state and widths saved).
#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/lists/grid_state.h"
#include "app/ui/common/toolbar_glyphs.h"
#include "platform/widgets/align_grid.h"
#include "platform/widgets/header_control.h"
#include "platform/widgets/image_list.h"
#include "platform/widgets/speed_button.h"

namespace holvane {

// What opens a record: the New or Edit button, or a double click on the grid.
enum class TRecAction { New, Edit, DoubleClick };

class TfrmRecList : public QDialog {
    Q_OBJECT

public:
    // Where a descendant's design differs from the base's, at 96 dpi.
    struct TDesign {
        int ClientWidth = 465;
        // The panel lies below whatever the descendant puts under the toolbar.
        int PanelTop = 64;
        // The header's sections (caption, width), one per visible column.
        std::vector<std::pair<QString, int>> Sections;
        // Every column of the grid, the hidden ones last.
        std::vector<int32_t> ColWidths;
    };

    // ListName names the list's stored state; it is fixed before the state loads.
    TfrmRecList(QWidget* owner, std::string listName, TDesign design);
    ~TfrmRecList() override;

    virtual void FillList();

    const std::string& ListName() const { return listName_; }
    int SortColumn() const { return sort_.Column; }
    bool SortAscending() const { return sort_.Ascending; }
    bool BlockSelect() const { return blockSelect_; }
    int AnchorRow() const { return anchorRow_; }
    bool CancelAction() const { return cancelAction_; }
    // The cell of the last column in row 0 holds something.
    bool HasRows() const;
    // The row is drawn picked.
    bool RowPicked(int row) const;
    void ClearSelection();

    widgets::TStringAlignGrid& grdRecList() { return *grdRecList_; }
    const widgets::TStringAlignGrid& grdRecList() const { return *grdRecList_; }
    widgets::TBTHeaderControl& hdrRecList() { return *hdrRecList_; }

    // The handlers the window's controls are bound to.
    virtual void FormActivate();
    virtual void spdRecClick(TRecAction action);
    virtual void spdUndoClick() {}
    virtual void spdPrintClick() {}
    virtual void spdDeleteClick();
    virtual void spdHelpClick() {}
    void hdrRecListSectionClick(int index);
    void hdrRecListSectionResize(int index);
    virtual void hdrRecListSectionTrack(int index, int width, widgets::THeaderTrackState state);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;
    virtual void FormCloseQuery();
    // Paints the cell's background; the base draws no text.
    virtual void grdRecListDrawCell(QPainter& painter, int col, int row, const QRect& rect);
    // Three-way comparison of two rows for the column sort; 0 compares texts.
    virtual int grdRecListCompareCol(int col, int rowA, int rowB);
    virtual void grdRecListKeyUp(int, Qt::KeyboardModifiers) {}

    // Sorts the rows by SortColumn in its direction.
    void SortRows();
    // Sizes the last visible column to end at the grid's edge, leaving room
    // for the scroll bar from scrollFromRows_ rows on.
    void FitLastColumn();
    // Sizes the panel for a number of rows and the window around it.
    void SizePanelForRows(int rows);
    void SetSortImage();
    // The toolbar height the preference takes away, at 96 dpi.
    static int ToolbarReduction();

    widgets::TSpeedButton* spdNewRec_;
    widgets::TSpeedButton* spdEdit_;
    widgets::TSpeedButton* spdPrint_;
    widgets::TSpeedButton* spdUndo_;
    widgets::TSpeedButton* spdDelete_;
    widgets::TSpeedButton* spdHelp_;
    QPushButton* cmdClose_;
    QFrame* Bevel1_;
    QFrame* pnlRecList_;
    widgets::TBTHeaderControl* hdrRecList_;
    widgets::TStringAlignGrid* grdRecList_;
    widgets::TImageList imgRecList_;
    TGlyphLibrary GlyphLibrary;
    bool blockSelect_ = false;
    bool cancelAction_ = false;
    int scrollFromRows_ = 10;

private:
    void FormCreate();
    void ApplyToolbarLayout();
    void LoadListWidths();
    void SaveListWidths();
    void grdRecListClick();
    void grdRecListMouseDown(int row, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    bool grdRecListKeyDown(int key, Qt::KeyboardModifiers modifiers);
    void grdRecListMouseWheel(bool down, Qt::KeyboardModifiers modifiers);
    // Moves the cursor one row for a key or wheel step, picking on the way.
    void StepCursor(int target, bool shift);
    void SetSelected(int row, bool selected);

    std::string listName_;
    // Every column's width at 96 dpi, the hidden ones last.
    std::vector<int32_t> designedColWidths_;
    TSortState sort_;
    int anchorRow_ = 0;
    bool activated_ = false;
};

}  // namespace holvane
