/*
 * Fills an aligned string grid from engine-text rows and gives each added row a fresh pick marker.
 * Whether the list is empty is read from the grid itself, not from a counter.
 */
#include "app/ui/lists/align_grid_adapters.h"

#include "platform/desktop/engine_text.h"

namespace holvane {

int32_t TAlignGridColumns::DesignedColWidth(int32_t col) const {
    return col < static_cast<int32_t>(designedWidths_.size()) ? designedWidths_[static_cast<size_t>(col)] : 0;
}

bool GridHasRows(const widgets::TStringAlignGrid& grid) {
    return grid.RowCount() > 0 && !grid.Cells(grid.ColCount() - 1, 0).isEmpty();
}

void TAlignGridSink::Clear() {
    grid_.SetRowCount(0);
    grid_.SetRowCount(1);
}

void TAlignGridSink::AddRow(const TRow& cells) {
    // An empty list still has one blank row, so the first entry goes into row 0 and the second
    // makes the grid two rows high. The first entry needs text in the grid's last column, or the
    // next one overwrites it.
    const int row = GridHasRows(grid_) ? grid_.RowCount() : 0;
    if (row > 0) grid_.SetRowCount(row + 1);
    for (int col = 0; col < kColumns && col < grid_.ColCount(); ++col)
        grid_.SetCells(col, row, desktop::FromEngineText(cells[static_cast<size_t>(col)]));
    SetRowPick(grid_, row);
}

TBlockPickClass* RowPick(const widgets::TStringAlignGrid& grid, int row) {
    return grid.Object<TBlockPickClass>(0, row).get();
}

void SetRowPick(widgets::TStringAlignGrid& grid, int row, TBlockPickClass pick) {
    grid.SetObject(0, row, std::make_shared<TBlockPickClass>(pick));
}

}  // namespace holvane
