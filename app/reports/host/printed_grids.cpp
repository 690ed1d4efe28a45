/*
 * Readers that pass each call straight to the grid they hold by reference, so the grid has to
 * outlive its reader; DayLines copies out only the text of each cell line.
 */
#include "app/reports/host/printed_grids.h"

#include "platform/widgets/advanced_grid.h"
#include "platform/widgets/align_grid.h"

namespace holvane {

int32_t TGlanceGridReader::ColWidth(int col) const {
    return grid_.ColWidth(col);
}

std::vector<QString> TGlanceGridReader::DayLines(int col, int row) const {
    std::vector<QString> lines;
    for (const widgets::TGridCellLine& line : grid_.CellLines(col, row)) lines.push_back(line.Text);
    return lines;
}

int TListGridReader::RowCount() const {
    return grid_.RowCount();
}

QString TListGridReader::Cells(int col, int row) const {
    return grid_.Cells(col, row);
}

}  // namespace holvane
