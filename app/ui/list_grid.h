#pragma once
// The grid of the record list windows: rows of text cells, some columns
// hidden past the visible ones, each row marked by its own pick object that
// travels with the row when the grid sorts. The grid draws nothing itself:
// its window paints every cell, and its window decides what the mouse,
// the keys and the wheel do to the picked rows before the grid moves its
// cursor row.
#include <QTableWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/ui/application_globals.h"
#include "app/ui/sized_columns.h"

namespace holvane {

class TListGrid : public QTableWidget {
    Q_OBJECT

public:
    // Three-way: below 0 when row A goes before row B.
    using TCompareRows = std::function<int(int col, int rowA, int rowB)>;

    explicit TListGrid(QWidget* parent = nullptr);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // Rows beyond the old count come without pick objects.
    void SetRowCount(int rows);
    int Row() const { return currentRow(); }
    void SetRow(int row);

    // The pick object of the row; null when none was given.
    TBlockPickClass* Pick(int row) const;
    void SetPick(int row, std::unique_ptr<TBlockPickClass> pick);

    // Orders the rows by the column, with the texts of the cells compared
    // when no comparison is given; the cursor row stays on its place.
    void SortByColumn(int col, bool ascending, const TCompareRows& compare);

    std::vector<int32_t> DesignedColWidths;
    int32_t DesignedRowHeight = 16;

    std::function<void(QPainter&, int col, int row, const QRect&)> OnDrawCell;
    // Before the cursor moves: the row under the mouse (-1 for none).
    std::function<void(int row, Qt::MouseButton, Qt::KeyboardModifiers)> OnMouseDown;
    // After a mouse press has placed the cursor.
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // Before the grid acts on a key; true discards the key.
    std::function<bool(int key, Qt::KeyboardModifiers)> OnKeyDown;
    std::function<void(int key, Qt::KeyboardModifiers)> OnKeyUp;
    // Every wheel step is the window's.
    std::function<void(bool down, Qt::KeyboardModifiers)> OnMouseWheel;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::vector<std::unique_ptr<TBlockPickClass>> picks_;
};

// The grid as the stored grid state sees it.
class TListGridColumns : public IGridColumns {
public:
    explicit TListGridColumns(TListGrid& grid) : grid_(grid) {}

    int32_t ColCount() const override { return grid_.columnCount(); }
    int32_t ColWidth(int32_t col) const override;
    void SetColWidth(int32_t col, int32_t width) override;
    int32_t DesignedColWidth(int32_t col) const override;
    int32_t DesignedRowHeight() const override { return grid_.DesignedRowHeight; }
    void SetDefaultRowHeight(int32_t height) override;
    // The grid has no caption row: its header bar is a control of its own.
    void SetFixedRowHeight(int32_t) override {}
    int32_t ColumnHeaderCount() const override { return 0; }

private:
    TListGrid& grid_;
};

}  // namespace holvane
