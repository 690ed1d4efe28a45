/*
 * Maps (column, row) addresses onto a table that keeps its header apart, so body row r lives at
 * table row r - 1 and row 0 goes to the horizontal header. Texts, and the lines with their
 * colours, sit in the table's items. Width changes from code raise settingSizes_, which keeps the
 * header's resize signal from being reported as a drag. A drag, a width setter and a resize of the
 * grid each end in FitLastColumn, which acts only while stretching is on.
 */
#include "platform/widgets/advanced_grid.h"

#include <QHeaderView>
#include <QPainter>
#include <algorithm>

#include "platform/widgets/owner_draw_delegate.h"

namespace widgets {

namespace {

constexpr int kLineTextsRole = Qt::UserRole;
constexpr int kLineColorsRole = Qt::UserRole + 1;

}  // namespace

TAdvStringGrid::TAdvStringGrid(int colCount, int rowCount, QWidget* parent)
    : QTableWidget(rowCount - 1, colCount, parent) {
    verticalHeader()->hide();
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    QFont headerFont = horizontalHeader()->font();
    headerFont.setBold(true);
    horizontalHeader()->setFont(headerFont);
    setShowGrid(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setItemDelegate(
        new TOwnerDrawDelegate(*this, [this](QPainter& painter, const QRect& rect, const QModelIndex& index) {
            // OnDrawCell is looked up at each paint, so it may be set after construction; table
            // row 0 is reported as row 1.
            if (!OnDrawCell) return false;
            OnDrawCell(painter, rect, index.column(), index.row() + 1);
            return true;
        }));
    // Item() relies on a header item being there for row 0, so each column gets one here.
    for (int col = 0; col < colCount; ++col) setHorizontalHeaderItem(col, new QTableWidgetItem());
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int width) {
        // The refit below resizes a section too; its signal comes back here with the flag up and
        // ends.
        if (settingSizes_) return;
        emit ColumnSizing(col, width);
        FitLastColumn();
    });
}

QTableWidgetItem& TAdvStringGrid::Item(int col, int row) {
    if (row == 0) return *horizontalHeaderItem(col);
    QTableWidgetItem* found = item(row - 1, col);
    if (found == nullptr) {
        found = new QTableWidgetItem();
        setItem(row - 1, col, found);
    }
    return *found;
}

QString TAdvStringGrid::Cells(int col, int row) const {
    const QTableWidgetItem* found = row == 0 ? horizontalHeaderItem(col) : item(row - 1, col);
    return found == nullptr ? QString() : found->text();
}

void TAdvStringGrid::SetCells(int col, int row, const QString& text) {
    QTableWidgetItem& cell = Item(col, row);
    cell.setText(text);
    // Lines set earlier are dropped, or CellLines would still return them beside the new text.
    cell.setData(kLineTextsRole, {});
    cell.setData(kLineColorsRole, {});
}

std::vector<TGridCellLine> TAdvStringGrid::CellLines(int col, int row) const {
    const QTableWidgetItem* found = row == 0 ? nullptr : item(row - 1, col);
    if (found == nullptr) return {};
    const QStringList texts = found->data(kLineTextsRole).toStringList();
    const QVariantList colors = found->data(kLineColorsRole).toList();
    std::vector<TGridCellLine> lines;
    // Stops at the shorter list, so a text without a colour is left out.
    for (qsizetype i = 0; i < texts.size() && i < colors.size(); ++i)
        lines.push_back({texts[i], static_cast<uint32_t>(colors[i].toULongLong())});
    return lines;
}

void TAdvStringGrid::SetCellLines(int col, int row, const std::vector<TGridCellLine>& lines) {
    QStringList texts;
    QVariantList colors;
    for (const TGridCellLine& line : lines) {
        texts.push_back(line.Text);
        colors.push_back(QVariant::fromValue<qulonglong>(line.Color));
    }
    QTableWidgetItem& cell = Item(col, row);
    cell.setText(texts.join('\n'));
    cell.setData(kLineTextsRole, texts);
    cell.setData(kLineColorsRole, colors);
}

// The resize signal arrives within setColumnWidth, so the flag is needed only around it. It is
// down on return, whatever it was before.
void TAdvStringGrid::SizeColumn(int col, int width) {
    settingSizes_ = true;
    setColumnWidth(col, width);
    settingSizes_ = false;
}

void TAdvStringGrid::SetColWidth(int col, int width) {
    SizeColumn(col, width);
    FitLastColumn();
}

void TAdvStringGrid::SetDefaultColWidth(int width) {
    settingSizes_ = true;
    horizontalHeader()->setDefaultSectionSize(width);
    for (int col = 0; col < columnCount(); ++col) setColumnWidth(col, width);
    settingSizes_ = false;
    // Called with the flag down, because SizeColumn inside it lowers the flag itself.
    FitLastColumn();
}

int TAdvStringGrid::RowHeight(int row) const {
    return row == 0 ? horizontalHeader()->height() : rowHeight(row - 1);
}

void TAdvStringGrid::SetRowHeight(int row, int height) {
    if (row == 0)
        SetFixedRowHeight(height);
    else
        setRowHeight(row - 1, height);
}

void TAdvStringGrid::SetDefaultRowHeight(int height) {
    // The header holds rows to its minimum section size, so that is lowered before a small height
    // is asked for.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(height);
    for (int row = 0; row < rowCount(); ++row) setRowHeight(row, height);
}

void TAdvStringGrid::SetFixedRowHeight(int height) {
    horizontalHeader()->setFixedHeight(height);
}

void TAdvStringGrid::SetColumnStretch(bool on) {
    stretch_ = on;
    // The width of the last column follows the others', so only they are dragged.
    if (columnCount() > 0)
        horizontalHeader()->setSectionResizeMode(columnCount() - 1,
                                                 on ? QHeaderView::Fixed : QHeaderView::Interactive);
    FitLastColumn();
}

// With 500 pixels to share and the others taking 420, the last column gets 80; if its caption
// needs 95 it gets 95, and the columns run 15 past the edge.
void TAdvStringGrid::FitLastColumn() {
    if (!stretch_ || columnCount() == 0) return;
    const int last = columnCount() - 1;
    int others = 0;
    for (int col = 0; col < last; ++col) others += columnWidth(col);
    const QHeaderView& header = *horizontalHeader();
    const int least = std::max(header.sectionSizeHint(last), header.minimumSectionSize());
    SizeColumn(last, std::max(GridWidth() - others, least));
}

void TAdvStringGrid::resizeEvent(QResizeEvent* event) {
    QTableWidget::resizeEvent(event);
    // The viewport also shrinks when the vertical scroll bar appears, and the last column then
    // gives up that room.
    FitLastColumn();
}

int TAdvStringGrid::GridWidth() const {
    return viewport()->width();
}

}  // namespace widgets
