#pragma once
// The aligned string grid: a table of text cells addressed (column, row),
// without fixed rows or columns, that a header bar above it names and sizes.
// Each cell may carry an object of the program's (a row's pick marker is
// the object of its column-0 cell); objects move with their rows when the
// grid sorts and are freed with the grid or when replaced. A column of width
// 0 or less is hidden and reads -1: it holds what the program needs per row
// but does not show. Cells are never edited in place. The program may take
// the mouse, the keys and the wheel before the grid acts on them.
#include <QTableWidget>
#include <functional>
#include <memory>

namespace widgets {

class TStringAlignGrid : public QTableWidget {
    Q_OBJECT

public:
    TStringAlignGrid(int colCount, int rowCount, QWidget* parent = nullptr);

    int ColCount() const { return columnCount(); }
    int RowCount() const { return rowCount(); }
    // Rows added are empty; rows taken away free their objects.
    void SetRowCount(int rows);

    QString Cells(int col, int row) const;
    void SetCells(int col, int row, const QString& text);

    // The cell's object; null when it has none or one of another type.
    template <typename T>
    std::shared_ptr<T> Object(int col, int row) const {
        return std::static_pointer_cast<T>(ObjectOf(col, row));
    }
    void SetObject(int col, int row, std::shared_ptr<void> object);

    int ColWidth(int col) const { return isColumnHidden(col) ? -1 : columnWidth(col); }
    void SetColWidth(int col, int width);
    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);

    // The current row and column; -1 when the grid has no current cell.
    int Row() const { return currentRow(); }
    int Col() const { return currentColumn(); }
    void SetRow(int row);

    // Orders the rows by one column, keeping equal rows in their order and
    // the current row on its place. OnCompareRows decides where it is set,
    // else the column's texts in the locale's order.
    void SortColumn(int col, bool ascending);
    // Less than 0 when row a comes before row b; both are still in place,
    // so any of their cells may break a tie.
    std::function<int(int col, int rowA, int rowB)> OnCompareRows;

    // Paints a cell; the grid paints nothing of its own where it is set.
    std::function<void(QPainter& painter, const QRect& rect, int col, int row)> OnDrawCell;

    // Before the current cell moves: the row under the mouse (-1 for none).
    std::function<void(int row, Qt::MouseButton, Qt::KeyboardModifiers)> OnMouseDown;
    // After a left mouse press has placed the current cell.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // Before the grid acts on a key; true discards the key.
    std::function<bool(int key, Qt::KeyboardModifiers)> OnKeyDown;
    std::function<void(int key, Qt::KeyboardModifiers)> OnKeyUp;
    // Where set, every wheel step is the program's and the grid does not scroll.
    std::function<void(bool down, Qt::KeyboardModifiers)> OnMouseWheel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int CompareRows(int col, int rowA, int rowB) const;
    std::shared_ptr<void> ObjectOf(int col, int row) const;
    QTableWidgetItem& Item(int col, int row);
};

}  // namespace widgets
