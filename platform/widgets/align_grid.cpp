/*
 * Keeps texts and the program's objects in table items that are made on first write, and offers
 * painting and input to optional callbacks. Public methods take (col, row) and turn to the table's
 * (row, col) only where they reach an item. A callback's place before or after the base class call
 * decides whether it sees the old or the new current cell. Presses, keys left to the grid and
 * wheel steps the program takes repaint the whole viewport, since owner drawing may depend on more
 * than the cells the table itself refreshes.
 */
#include "platform/widgets/align_grid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>
#include <numeric>
#include <vector>

#include "platform/widgets/owner_draw_delegate.h"

namespace widgets {

namespace {

constexpr int kObjectRole = Qt::UserRole;

using TRowItems = std::vector<QTableWidgetItem*>;

}  // namespace

TStringAlignGrid::TStringAlignGrid(int colCount, int rowCount, QWidget* parent)
    : QTableWidget(rowCount, colCount, parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Lets rows be as low as the program asks; the header would otherwise hold them to its own
    // minimum.
    verticalHeader()->setMinimumSectionSize(1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::NoSelection);
    setWordWrap(false);
    setItemDelegate(
        new TOwnerDrawDelegate(*this, [this](QPainter& painter, const QRect& rect, const QModelIndex& index) {
            if (!OnDrawCell) return false;
            OnDrawCell(painter, rect, index.column(), index.row());
            return true;
        }));
}

void TStringAlignGrid::SetRowCount(int rows) {
    setRowCount(std::max(rows, 0));
}

QTableWidgetItem& TStringAlignGrid::Item(int col, int row) {
    QTableWidgetItem* found = item(row, col);
    if (found == nullptr) {
        found = new QTableWidgetItem();
        setItem(row, col, found);
    }
    return *found;
}

QString TStringAlignGrid::Cells(int col, int row) const {
    const QTableWidgetItem* found = item(row, col);
    return found == nullptr ? QString() : found->text();
}

void TStringAlignGrid::SetCells(int col, int row, const QString& text) {
    Item(col, row).setText(text);
}

std::shared_ptr<void> TStringAlignGrid::ObjectOf(int col, int row) const {
    const QTableWidgetItem* found = item(row, col);
    // A cell whose role was never set holds an invalid variant, which converts to a null pointer.
    return found == nullptr ? nullptr : found->data(kObjectRole).value<std::shared_ptr<void>>();
}

void TStringAlignGrid::SetObject(int col, int row, std::shared_ptr<void> object) {
    // A shared_ptr<void> keeps the deleter of the pointer it was made from, so the last release
    // still destroys the real type.
    Item(col, row).setData(kObjectRole, QVariant::fromValue(std::move(object)));
}

// The -1 that ColWidth reads for a hidden column may be passed back here: it hides the column
// again.
void TStringAlignGrid::SetColWidth(int col, int width) {
    setColumnHidden(col, width <= 0);
    if (width > 0) setColumnWidth(col, width);
}

int TStringAlignGrid::DefaultRowHeight() const {
    return verticalHeader()->defaultSectionSize();
}

void TStringAlignGrid::SetDefaultRowHeight(int height) {
    verticalHeader()->setDefaultSectionSize(height);
    for (int row = 0; row < rowCount(); ++row) setRowHeight(row, height);
}

void TStringAlignGrid::SetRow(int row) {
    // With no current cell currentColumn() is -1, so column 0 is taken; a row out of range leaves
    // the current cell where it is.
    if (row >= 0 && row < rowCount()) setCurrentCell(row, std::max(currentColumn(), 0));
}

int TStringAlignGrid::CompareRows(int col, int rowA, int rowB) const {
    if (OnCompareRows) return OnCompareRows(col, rowA, rowB);
    return QString::localeAwareCompare(Cells(col, rowA), Cells(col, rowB));
}

// The order is found while the rows are still in place; then the rows'
// items are taken out whole, so each keeps its object, and put back in
// that order.
void TStringAlignGrid::SortColumn(int col, bool ascending) {
    std::vector<int> order(static_cast<size_t>(rowCount()));
    std::iota(order.begin(), order.end(), 0);
    // Descending order flips the test instead of reversing the result, so equal rows keep their
    // order both ways.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const int result = CompareRows(col, a, b);
        return ascending ? result < 0 : result > 0;
    });
    // takeItem hands ownership over, so each pointer must go back through setItem below; cells
    // never written travel as null.
    std::vector<TRowItems> rows(order.size());
    for (int row = 0; row < rowCount(); ++row)
        for (int c = 0; c < columnCount(); ++c) rows[static_cast<size_t>(row)].push_back(takeItem(row, c));
    for (int row = 0; row < rowCount(); ++row) {
        // order[row] is the old row that belongs here: texts c, a, b ascending give 1, 2, 0, so
        // row 0 receives the items of old row 1.
        TRowItems& items = rows[static_cast<size_t>(order[static_cast<size_t>(row)])];
        for (int c = 0; c < columnCount(); ++c) setItem(row, c, items[static_cast<size_t>(c)]);
    }
    viewport()->update();
}

void TStringAlignGrid::mousePressEvent(QMouseEvent* event) {
    // Only the height of the press counts, so one to the right of the last column still names its
    // row.
    if (OnMouseDown) OnMouseDown(rowAt(event->position().toPoint().y()), event->button(), event->modifiers());
    QTableWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && OnClick) OnClick();
    viewport()->update();
}

// Qt sends the second press of a double click here rather than to mousePressEvent, so OnClick has
// normally run once before OnDblClick.
void TStringAlignGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TStringAlignGrid::keyPressEvent(QKeyEvent* event) {
    // A key the handler takes skips the repaint below as well, so a handler that changes what
    // cells show has to ask for its own.
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
    viewport()->update();
}

void TStringAlignGrid::keyReleaseEvent(QKeyEvent* event) {
    // A held key may send repeated releases; skipping them leaves one call for the real one.
    if (OnKeyUp && !event->isAutoRepeat()) OnKeyUp(event->key(), event->modifiers());
    QTableWidget::keyReleaseEvent(event);
}

void TStringAlignGrid::wheelEvent(QWheelEvent* event) {
    if (!OnMouseWheel) {
        QTableWidget::wheelEvent(event);
        return;
    }
    const int delta = event->angleDelta().y();
    // One call per event whatever its size: a delta of -240 is a single step down. Purely sideways
    // movement has delta 0 and is swallowed without a call.
    if (delta != 0) OnMouseWheel(delta < 0, event->modifiers());
    event->accept();
    viewport()->update();
}

}  // namespace widgets
