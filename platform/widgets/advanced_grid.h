#pragma once
// The advanced string grid: a table whose row 0 is the fixed header row and
// whose cells are addressed (column, row) as the program's grids are. A cell
// may carry lines of its own, each with a colour, which owner drawing, row
// heights and printouts read; the cell's text is then only for show. The
// user's dragging of a column border is told through ColumnSizing; sizes the
// program sets are not. With stretching on, the last column takes what the
// others leave of the width, but keeps its caption whole: when the others
// leave less, the grid scrolls.
#include <QTableWidget>
#include <cstdint>
#include <functional>
#include <vector>

namespace widgets {

// One line of a cell; the colour as the program keeps colours (0x00BBGGRR,
// or a system colour with the high byte set).
struct TGridCellLine {
    QString Text;
    uint32_t Color = 0;
    bool operator==(const TGridCellLine&) const = default;
};

class TAdvStringGrid : public QTableWidget {
    Q_OBJECT

public:
    // colCount columns and rowCount rows, the header row included.
    TAdvStringGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    // The header row included.
    int RowCount() const { return rowCount() + 1; }

    // Row 0 is the header row.
    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);
    std::vector<TGridCellLine> CellLines(int col, int row) const;
    // Sets the lines, and the cell's text to them one a line.
    void SetCellLines(int col, int row, const std::vector<TGridCellLine>& lines);

    int ColWidth(int col) const { return columnWidth(col); }
    void SetColWidth(int col, int width);
    void SetDefaultColWidth(int width);
    // Rows 1 and on; row 0 is the header's height.
    int RowHeight(int row) const;
    void SetRowHeight(int row, int height);
    void SetDefaultRowHeight(int height);
    void SetFixedRowHeight(int height);

    // The last column fills what the others leave of the grid's width.
    void SetColumnStretch(bool on);
    bool ColumnStretch() const { return stretch_; }
    // The width the columns share.
    int GridWidth() const;

    // Owner drawing of the cells below the header row; the grid draws the
    // selection and focus of none.
    std::function<void(QPainter& painter, const QRect& rect, int col, int row)> OnDrawCell;

protected:
    void resizeEvent(QResizeEvent* event) override;

signals:
    // The user dragged the border of col to width.
    void ColumnSizing(int col, int width);

private:
    QTableWidgetItem& Item(int col, int row);
    // A size the program sets, not told as the user's.
    void SizeColumn(int col, int width);
    // With stretching on, sizes the last column to what the others leave.
    void FitLastColumn();

    bool settingSizes_ = false;
    bool stretch_ = false;
};

}  // namespace widgets
