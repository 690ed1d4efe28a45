/*
 * A table widget that keeps the cell texts and one pick object per row, and leaves painting and
 * input decisions to callbacks set by its window. Input handlers call the window's callbacks
 * around the toolkit's own handling, and the order decides whether a callback sees the old or the
 * new cursor row. picks_ runs parallel to the table's rows, so rows are to be added and removed
 * through SetRowCount, which resizes both. TListGridColumns translates between stored widths and
 * hidden columns.
 */
#include "app/ui/list_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>

namespace holvane {

namespace {

// Hands every cell to the grid's window to paint; the grid adds only the
// vertical line between columns.
class TOwnDrawing : public QStyledItemDelegate {
public:
    explicit TOwnDrawing(TListGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

    // The base class is not called, so without OnDrawCell a cell stays blank, line included. The
    // callback runs between save and restore to keep its pen, font or clip from leaking into the
    // line or the next cell. The line comes last, over the cell's rightmost pixels: a cell at x 0
    // with width 50 gets it at x 49.
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        if (!grid_.OnDrawCell) return;
        painter->save();
        grid_.OnDrawCell(*painter, index.column(), index.row(), option.rect);
        painter->restore();
        painter->save();
        painter->setPen(grid_.palette().color(QPalette::Midlight));
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }

private:
    TListGrid& grid_;
};

struct TRowContents {
    std::vector<QString> Cells;
    std::unique_ptr<TBlockPickClass> Pick;
};

}  // namespace

TListGrid::TListGrid(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new TOwnDrawing(*this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setFrameShape(QFrame::NoFrame);
    setShowGrid(false);
    setWordWrap(false);
}

QString TListGrid::Cell(int col, int row) const {
    const QTableWidgetItem* cell = item(row, col);
    return cell == nullptr ? QString() : cell->text();
}

void TListGrid::SetCell(int col, int row, const QString& text) {
    if (QTableWidgetItem* cell = item(row, col)) {
        cell->setText(text);
        return;
    }
    setItem(row, col, new QTableWidgetItem(text));
}

void TListGrid::SetRowCount(int rows) {
    setRowCount(rows);
    picks_.resize(static_cast<size_t>(std::max(rows, 0)));
}

void TListGrid::SetRow(int row) {
    // With no current cell the column is -1, which would make the target invalid and leave the
    // cursor unset, so column 0 is taken.
    if (row >= 0 && row < rowCount()) setCurrentCell(row, std::max(currentColumn(), 0));
}

TBlockPickClass* TListGrid::Pick(int row) const {
    if (row < 0 || row >= static_cast<int>(picks_.size())) return nullptr;
    return picks_[static_cast<size_t>(row)].get();
}

void TListGrid::SetPick(int row, std::unique_ptr<TBlockPickClass> pick) {
    if (row >= 0 && row < static_cast<int>(picks_.size())) picks_[static_cast<size_t>(row)] = std::move(pick);
}

// Sorts row numbers first, then rebuilds the rows in that order. While compare runs nothing has
// moved, so it may read cells and picks by the row numbers it is given. Rows that compare equal
// keep their order in both directions. Without compare the order is that of text: "10" goes before
// "9" when ascending.
void TListGrid::SortByColumn(int col, bool ascending, const TCompareRows& compare) {
    const int rows = rowCount();
    std::vector<int> order(static_cast<size_t>(rows));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = compare ? compare(col, a, b) : Cell(col, a).compare(Cell(col, b));
        return ascending ? result < 0 : result > 0;
    });
    // The rows are copied out in full before any is written back, since writing in place would
    // overwrite rows still to be read. Each pick object is moved, not copied, and so stays with
    // its row.
    std::vector<TRowContents> sorted;
    sorted.reserve(order.size());
    for (int from : order) {
        TRowContents row;
        for (int c = 0; c < columnCount(); ++c) row.Cells.push_back(Cell(c, from));
        row.Pick = std::move(picks_[static_cast<size_t>(from)]);
        sorted.push_back(std::move(row));
    }
    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < columnCount(); ++c) SetCell(c, row, sorted[static_cast<size_t>(row)].Cells[c]);
        picks_[static_cast<size_t>(row)] = std::move(sorted[static_cast<size_t>(row)].Pick);
    }
    viewport()->update();
}

void TListGrid::mousePressEvent(QMouseEvent* event) {
    // The cursor is still on the old row here, so the window can work out a range from it to the
    // pressed row; OnClick below already sees the new one.
    if (OnMouseDown) OnMouseDown(rowAt(event->position().toPoint().y()), event->button(), event->modifiers());
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnClick) OnClick();
    viewport()->update();
}

void TListGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TListGrid::keyPressEvent(QKeyEvent* event) {
    // A key the window takes skips the repaint below as well, so a callback that returns true sees
    // to its own repainting.
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
    viewport()->update();
}

void TListGrid::keyReleaseEvent(QKeyEvent* event) {
    // A held key can send repeated releases; only the real one is passed on.
    if (OnKeyUp && !event->isAutoRepeat()) OnKeyUp(event->key(), event->modifiers());
    QTableWidget::keyReleaseEvent(event);
}

void TListGrid::wheelEvent(QWheelEvent* event) {
    if (!OnMouseWheel) {
        QTableWidget::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    // A negative delta means down: -120 calls OnMouseWheel with true. A purely sideways turn has
    // delta 0 and is swallowed without a call.
    if (delta != 0) OnMouseWheel(delta < 0, event->modifiers());
    event->accept();
    viewport()->update();
}

int32_t TListGridColumns::ColWidth(int32_t col) const {
    // The -1 of a hidden column hides it again when handed back to SetColWidth.
    return grid_.isColumnHidden(col) ? -1 : grid_.columnWidth(col);
}

void TListGridColumns::SetColWidth(int32_t col, int32_t width) {
    grid_.setColumnHidden(col, width <= 0);
    if (width > 0) grid_.setColumnWidth(col, width);
}

int32_t TListGridColumns::DesignedColWidth(int32_t col) const {
    const auto& widths = grid_.DesignedColWidths;
    // Columns past the designed list get 64: with widths {30, 80}, column 2 does.
    return col < static_cast<int32_t>(widths.size()) ? widths[static_cast<size_t>(col)] : 64;
}

void TListGridColumns::SetDefaultRowHeight(int32_t height) {
    // Lowered first so that the header's own minimum does not stand in the way of small row
    // heights.
    grid_.verticalHeader()->setMinimumSectionSize(1);
    grid_.verticalHeader()->setDefaultSectionSize(height);
}

}  // namespace holvane
