#include "platform/widgets/align_grid.h"

#include <QHeaderView>
#include <algorithm>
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
    return found == nullptr ? nullptr : found->data(kObjectRole).value<std::shared_ptr<void>>();
}

void TStringAlignGrid::SetObject(int col, int row, std::shared_ptr<void> object) {
    Item(col, row).setData(kObjectRole, QVariant::fromValue(std::move(object)));
}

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
    setCurrentCell(row, std::max(currentColumn(), 0));
}

// The rows' items are taken out whole, so each keeps its object, and put
// back in the new order.
void TStringAlignGrid::SortColumn(int col, bool ascending) {
    std::vector<TRowItems> rows(static_cast<size_t>(rowCount()));
    for (int row = 0; row < rowCount(); ++row)
        for (int c = 0; c < columnCount(); ++c) rows[static_cast<size_t>(row)].push_back(takeItem(row, c));
    const auto text = [col](const TRowItems& items) {
        const QTableWidgetItem* cell = items[static_cast<size_t>(col)];
        return cell == nullptr ? QString() : cell->text();
    };
    const auto compare = [&](const TRowItems& a, const TRowItems& b) {
        const int order = OnCompareCol ? OnCompareCol(col, text(a), text(b))
                                       : QString::localeAwareCompare(text(a), text(b));
        return ascending ? order < 0 : order > 0;
    };
    std::stable_sort(rows.begin(), rows.end(), compare);
    for (int row = 0; row < rowCount(); ++row)
        for (int c = 0; c < columnCount(); ++c)
            setItem(row, c, rows[static_cast<size_t>(row)][static_cast<size_t>(c)]);
}

}  // namespace widgets
