/*
 * Turns Qt paint, mouse, key and drag events into calls on the grid's callbacks, with positions
 * translated into cells. It keeps no calendar data: drawing, selection and drops are left to
 * whoever sets the callbacks, and an unset callback is skipped. CellRect and CellAt hold the
 * geometry that painting and hit-testing share. A press, the moves after it and the release are
 * tied together by the pressed and armed flags, which decide between a click and a drag.
 */
#include "app/ui/main_window/calendar_grid.h"
#include "app/ui/guarded_handlers.h"

#include <QApplication>
#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <algorithm>

namespace holvane {

namespace {

constexpr const char* kDragFormat = "application/x-holvane-drag";

}  // namespace

QMimeData* NewDragData(TDragSource source) {
    auto* data = new QMimeData;
    // The payload is one digit made from the enum value: "0" for the reason list, "1" for the
    // calendar. The caller owns the returned object until it hands it to a drag.
    data->setData(kDragFormat, QByteArray(1, static_cast<char>('0' + static_cast<int>(source))));
    return data;
}

TDragSource DragSourceOf(const QMimeData* data) {
    // Drags without this format, such as text from another program, count as Other, which
    // dragEnterEvent refuses.
    if (data == nullptr || !data->hasFormat(kDragFormat)) return TDragSource::Other;
    const QByteArray kind = data->data(kDragFormat);
    if (kind == QByteArray(1, '0' + static_cast<int>(TDragSource::ReasonList)))
        return TDragSource::ReasonList;
    if (kind == QByteArray(1, '0' + static_cast<int>(TDragSource::Calendar))) return TDragSource::Calendar;
    return TDragSource::Other;
}

TCalendarGrid::TCalendarGrid(QWidget* parent) : QWidget(parent) {
    setObjectName("grdCalendar");
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    // With tracking on, move events arrive with no button held, so OnMouseMove also follows a
    // hovering pointer.
    setMouseTracking(true);
}

void TCalendarGrid::SetCellSize(int colWidth, int rowHeight) {
    // CellAt divides by these sizes, so they must not become 0.
    colWidth_ = std::max(colWidth, 1);
    rowHeight_ = std::max(rowHeight, 1);
    update();
}

QRect TCalendarGrid::CellRect(TCellPos cell) const {
    // The cells start one pixel in from the top left. At a width of 100, column 1 covers x from
    // 101 to 200.
    return {1 + cell.Col * colWidth_, 1 + cell.Row * rowHeight_, colWidth_, rowHeight_};
}

std::optional<TCellPos> TCalendarGrid::CellAt(QPoint point) const {
    // At a width of 100, x = 100 gives 99 / 100 = 0 and x = 101 gives 1. The pixel at 0 also lands
    // in column 0, because integer division truncates -1 / 100 to 0, and negative positions are
    // first raised to 0. Points beyond the last column or row give no cell.
    const int col = (std::max(point.x(), 0) - 1) / colWidth_;
    const int row = (std::max(point.y(), 0) - 1) / rowHeight_;
    if (col < 0 || row < 0 || col >= TCalendarCells::kCols || row >= TCalendarCells::kRows)
        return std::nullopt;
    return TCellPos{col, row};
}

void TCalendarGrid::paintEvent(QPaintEvent*) {
    RunGuarded([&] {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Base));
        if (!OnDrawCell) return;
        for (int row = 0; row < TCalendarCells::kRows; ++row)
            for (int col = 0; col < TCalendarCells::kCols; ++col) {
                // Saving and restoring keeps pens, fonts or clipping set for one cell from
                // reaching the next.
                painter.save();
                OnDrawCell(painter, CellRect({col, row}), {col, row});
                painter.restore();
            }
    });
}

void TCalendarGrid::mousePressEvent(QMouseEvent* event) {
    RunGuarded([&] {
        // Both flags are reset before the cell test, so a press outside the cells cannot lead to a
        // click or a drag. They are also reset before OnMouseDown, so nothing set during that call
        // is wiped.
        dragArmed_ = false;
        pressed_ = false;
        const std::optional<TCellPos> cell = CellAt(event->position().toPoint());
        if (!cell) return;
        setFocus();
        pressed_ = true;
        pressPoint_ = event->position().toPoint();
        if (OnMouseDown) OnMouseDown(*cell, event->button(), event->modifiers());
    });
}

void TCalendarGrid::mouseMoveEvent(QMouseEvent* event) {
    RunGuarded([&] {
        const QPoint point = event->position().toPoint();
        if (dragArmed_ && (event->buttons() & Qt::LeftButton) &&
            (point - pressPoint_).manhattanLength() >= QApplication::startDragDistance()) {
            // Clearing both flags before OnStartDrag means that this press can neither start a
            // second drag nor end as a click.
            dragArmed_ = false;
            pressed_ = false;
            if (OnStartDrag) OnStartDrag();
            return;
        }
        // Outside the cells the callback still runs, with an empty position, so it can notice that
        // the pointer has left.
        if (OnMouseMove) OnMouseMove(CellAt(point));
    });
}

void TCalendarGrid::mouseReleaseEvent(QMouseEvent* event) {
    RunGuarded([&] {
        dragArmed_ = false;
        // Only the press had to be on a cell; the place of the release is not checked. The second
        // release of a double click makes no further click, since the first one cleared the
        // pressed flag.
        if (pressed_ && event->button() == Qt::LeftButton && OnClick) OnClick();
        pressed_ = false;
    });
}

void TCalendarGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    RunGuarded([&] {
        if (event->button() == Qt::LeftButton && CellAt(event->position().toPoint()) && OnDblClick)
            OnDblClick();
    });
}

void TCalendarGrid::keyPressEvent(QKeyEvent* event) {
    RunGuarded([&] {
        std::optional<TArrowKey> key;
        switch (event->key()) {
            case Qt::Key_Left:
                key = TArrowKey::Left;
                break;
            case Qt::Key_Right:
                key = TArrowKey::Right;
                break;
            case Qt::Key_Up:
                key = TArrowKey::Up;
                break;
            case Qt::Key_Down:
                key = TArrowKey::Down;
                break;
            default:
                // Other keys go to the base class, which lets them travel on to the parent widget.
                QWidget::keyPressEvent(event);
                return;
        }
        if (OnKeyDown) OnKeyDown(*key, (event->modifiers() & Qt::ShiftModifier) != 0);
    });
}

bool TCalendarGrid::AcceptsDrop(const QMimeData* data, QPoint point) const {
    const std::optional<TCellPos> cell = CellAt(point);
    // Asked again for each move and once more at the drop, so the answer follows the cell under
    // the pointer.
    return cell && OnDragOver && OnDragOver(DragSourceOf(data), *cell);
}

void TCalendarGrid::dragEnterEvent(QDragEnterEvent* event) {
    RunGuarded([&] {
        // Only the source is judged on entering. Qt sends move events only after an accepted
        // enter, so refusing here because of the first cell would also block the open days further
        // in.
        if (DragSourceOf(event->mimeData()) != TDragSource::Other)
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TCalendarGrid::dragMoveEvent(QDragMoveEvent* event) {
    RunGuarded([&] {
        if (AcceptsDrop(event->mimeData(), event->position().toPoint()))
            event->acceptProposedAction();
        else
            event->ignore();
    });
}

void TCalendarGrid::dropEvent(QDropEvent* event) {
    RunGuarded([&] {
        const QPoint point = event->position().toPoint();
        if (!AcceptsDrop(event->mimeData(), point) || !OnDragDrop) return;
        event->acceptProposedAction();
        // CellAt can be dereferenced without a test, because AcceptsDrop has just found a cell at
        // the same point.
        OnDragDrop(DragSourceOf(event->mimeData()), *CellAt(point));
    });
}

}  // namespace holvane
