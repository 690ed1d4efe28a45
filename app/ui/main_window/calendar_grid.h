#pragma once
// The calendar's grid: seven columns by four rows of cells that its owner
// draws, with the mouse, keys and drops told to the owner cell by cell. It
// paints nothing itself. A drag of the dragged-entry kind starts from it only
// once the owner armed one on the press and the mouse moved far enough.
#include <QWidget>
#include <functional>
#include <optional>

#include "app/ui/main_window/calendar_cells.h"
#include "app/ui/main_window/calendar_drops.h"

class QMimeData;

namespace holvane {

// The drag's data names its source, so a drop knows what came.
QMimeData* NewDragData(TDragSource source);
TDragSource DragSourceOf(const QMimeData* data);

class TCalendarGrid : public QWidget {
    Q_OBJECT

public:
    explicit TCalendarGrid(QWidget* parent = nullptr);

    int DefaultColWidth() const { return colWidth_; }
    int DefaultRowHeight() const { return rowHeight_; }
    void SetCellSize(int colWidth, int rowHeight);
    QRect CellRect(TCellPos cell) const;
    // The cell under a point; negative coordinates count as 0.
    std::optional<TCellPos> CellAt(QPoint point) const;

    // The next mouse move beyond the drag distance starts a drag.
    void ArmDrag() { dragArmed_ = true; }

    std::function<void(QPainter&, const QRect&, TCellPos)> OnDrawCell;
    std::function<void(TCellPos, Qt::MouseButton, Qt::KeyboardModifiers)> OnMouseDown;
    std::function<void()> OnClick;
    std::function<void()> OnDblClick;
    // Over a cell, or over none.
    std::function<void(std::optional<TCellPos>)> OnMouseMove;
    std::function<void(TArrowKey, bool shift)> OnKeyDown;
    std::function<void()> OnStartDrag;
    std::function<bool(TDragSource, TCellPos)> OnDragOver;
    std::function<void(TDragSource, TCellPos)> OnDragDrop;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool AcceptsDrop(const QMimeData* data, QPoint point) const;

    int colWidth_ = 84;
    int rowHeight_ = 39;
    bool dragArmed_ = false;
    bool pressed_ = false;
    QPoint pressPoint_;
};

}  // namespace holvane
