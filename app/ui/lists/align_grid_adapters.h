#pragma once
// The aligned string grid as the program's helpers see it: its columns for
// the stored grid state, the list's rows for the records' fills, and the
// pick marker each row of a list carries.
#include <vector>

#include "app/records/base/item_sinks.h"
#include "app/ui/application_globals.h"
#include "app/ui/lists/sized_columns.h"
#include "platform/widgets/align_grid.h"

namespace holvane {

// The grid's columns with the widths and row height it was designed with
// (96 dots per inch). The grid has no caption row.
class TAlignGridColumns : public IGridColumns {
public:
    TAlignGridColumns(widgets::TStringAlignGrid& grid, std::vector<int32_t> designedWidths,
                      int32_t designedRowHeight)
        : grid_(grid), designedWidths_(std::move(designedWidths)), designedRowHeight_(designedRowHeight) {}

    int32_t ColCount() const override { return grid_.ColCount(); }
    int32_t ColWidth(int32_t col) const override { return grid_.ColWidth(col); }
    void SetColWidth(int32_t col, int32_t width) override { grid_.SetColWidth(col, width); }
    int32_t DesignedColWidth(int32_t col) const override;
    int32_t DesignedRowHeight() const override { return designedRowHeight_; }
    void SetDefaultRowHeight(int32_t height) override { grid_.SetDefaultRowHeight(height); }
    void SetFixedRowHeight(int32_t) override {}
    int32_t ColumnHeaderCount() const override { return 0; }

private:
    widgets::TStringAlignGrid& grid_;
    std::vector<int32_t> designedWidths_;
    int32_t designedRowHeight_;
};

// One row per entry, each with its pick marker (TBlockPickClass) as the
// object of its column-0 cell. The grid always keeps one row: the list is
// empty while that row's last cell is empty.
class TAlignGridSink : public IGridSink {
public:
    explicit TAlignGridSink(widgets::TStringAlignGrid& grid) : grid_(grid) {}

    void Clear() override;
    void AddRow(const TRow& cells) override;

private:
    widgets::TStringAlignGrid& grid_;
};

// The list in the grid has rows.
bool GridHasRows(const widgets::TStringAlignGrid& grid);

// The row's pick marker: the object of its column-0 cell; null when the row
// has none.
TBlockPickClass* RowPick(const widgets::TStringAlignGrid& grid, int row);
void SetRowPick(widgets::TStringAlignGrid& grid, int row, TBlockPickClass pick = {});

}  // namespace holvane
