#pragma once
// What the two printouts read of the windows they print: the month at a
// glance's day cells and column widths, and the time-off list's rows. Each
// window hands the host a reader over its own grid; tests give their own.
#include <QString>
#include <cstdint>
#include <vector>

namespace widgets {
class TAdvStringGrid;
class TStringAlignGrid;
}  // namespace widgets

namespace holvane {

// The glance grid: columns Sunday to Saturday, rows 1 to 6 the weeks of the
// month (row 1 the week of the first day).
class IGlanceGrid {
public:
    virtual ~IGlanceGrid() = default;
    // On screen, in pixels.
    virtual int32_t ColWidth(int col) const = 0;
    // The lines of a day cell: its day number, then a line per entry; none
    // for a cell outside the month.
    virtual std::vector<QString> DayLines(int col, int row) const = 0;
};

// The columns of the time-off list grid, a row per entry from row 0. The
// kind is "E" or "G", with "*" added for an entry with comments; the colour
// is the reason's, in decimal.
enum TListColumn { colDate = 0, colReason = 1, colHours = 2, colKind = 3, colReasonID = 4, colColor = 5 };

class IListGrid {
public:
    virtual ~IListGrid() = default;
    virtual int RowCount() const = 0;
    virtual QString Cells(int col, int row) const = 0;
};

class TGlanceGridReader : public IGlanceGrid {
public:
    explicit TGlanceGridReader(const widgets::TAdvStringGrid& grid) : grid_(grid) {}
    int32_t ColWidth(int col) const override;
    std::vector<QString> DayLines(int col, int row) const override;

private:
    const widgets::TAdvStringGrid& grid_;
};

class TListGridReader : public IListGrid {
public:
    explicit TListGridReader(const widgets::TStringAlignGrid& grid) : grid_(grid) {}
    int RowCount() const override;
    QString Cells(int col, int row) const override;

private:
    const widgets::TStringAlignGrid& grid_;
};

}  // namespace holvane
