#pragma once
// The calendar of the main window on its middle panel: four weeks of the
// selected employee's entries and the company's global entries, each in its
// reason's colour; the selection of days; the reason list whose reasons are
// dragged onto days; entries dragged to other days or onto the trash; the
// double click that edits a day's entries; and the buttons that scroll the
// weeks. Every change is written at once; the balances and the day list
// follow through the owner's callbacks.
//
// No employee selected: the cells show dates only and nothing can be
// dragged. The trash is full while the employee has entries deleted in this
// run.
#include <QLabel>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <functional>
#include <string>

#include "app/records/people/employee_record.h"
#include "app/records/time_off/holvane_lists.h"
#include "app/ui/controls/bt_combo.h"
#include "app/ui/main_window/calendar_cells.h"
#include "app/ui/main_window/calendar_drops.h"
#include "app/ui/main_window/calendar_grid.h"
#include "platform/widgets/speed_button.h"

class QFrame;

namespace holvane {

// What the calendar needs of the window around it.
struct TCalendarHost {
    // The balances' as-of date follows the weeks shown.
    std::function<void(rtl::TDateTime)> SetAsOfDate;
    std::function<void()> LoadBalances;
    std::function<void()> LoadDayView;
    // The status bar's hint; empty turns hints off.
    std::function<void(const QString&)> ShowHint;
};

class TMainCalendar : public QObject {
    Q_OBJECT

public:
    // The widgets go on the panel; the employee is the window's selected one
    // (EmpID 0: none); the timer repeats the scroll while a button is held.
    TMainCalendar(QWidget& pnlMain, TEmployeeRecClass& employee, QTimer& timer1, TCalendarHost host);

    TCalendarCells& Cells() { return cells_; }
    TCalendarGrid& Grid() { return *grdCalendar_; }
    TBTComboBox& ReasonBox() { return *cboReasonBox_; }
    QLabel& MonthLabel() { return *lblMonth_; }
    bool TrashFull() const { return trashFull_; }
    TEntryDrag& DragRecord() { return drag_; }

    // Four weeks from the Sunday on or before the date; the as-of date
    // becomes the Saturday of the third week.
    void ShowWeeksFrom(rtl::TDateTime date);
    void LoadCalendarEntries();
    void ClearCellSelection();
    void LayoutCalendar();
    // The reason list lets its reasons be dragged.
    void SetReasonDragging(bool on) { reasonDragging_ = on; }

    // Handlers, also driven by tests.
    void grdCalendarMouseDown(TCellPos cell, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void grdCalendarClick();
    void grdCalendarDblClick();
    void grdCalendarKeyDown(TArrowKey key, bool shift);
    void grdCalendarMouseMove(std::optional<TCellPos> cell);
    bool grdCalendarDragOver(TDragSource source, TCellPos cell) const;
    void grdCalendarDragDrop(TDragSource source, TCellPos cell);
    bool imgTrashDragOver(TDragSource source) const;
    void imgTrashDragDrop();
    void imgTrashDblClick();
    void spdCalendarScrollMouseDown(const QString& buttonName);
    void spdCalendarScrollMouseUp();
    // The timer's step while a scroll button is held; false when none is.
    bool ScrollStep();
    // The text of a drop of the trash's tool tip and status.
    QString TrashHint() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void DrawCell(QPainter& painter, const QRect& rect, TCellPos cell) const;
    void DrawEntries(QPainter& painter, const QRect& rect, TCellPos cell, bool highlighted) const;
    void SetTrash(bool full);
    void ScrollWeeks(int days);
    void StartDrag(TDragSource source);
    bool EmployeeSelected() const { return employee_.EmpID != 0; }

    TEmployeeRecClass& employee_;
    QTimer& timer1_;
    TCalendarHost host_;
    TCalendarCells cells_;
    TEntryDrag drag_;
    QString scrollButtonName_;
    bool trashFull_ = false;
    bool reasonDragging_ = false;
    QPoint reasonPress_;
    bool reasonPressed_ = false;

    QWidget& pnlMain_;
    QLabel* lblReason_;
    TBTComboBox* cboReasonBox_;
    QLabel* lblMonth_;
    std::array<QLabel*, 7> dayLabels_{};
    QLabel* imgTrash_;
    TCalendarGrid* grdCalendar_;
    widgets::TSpeedButton* spdCalendarUp_;
    widgets::TSpeedButton* spdCalendarDown_;
    QFrame* bevel1_;
    QPixmap plusBitmap_;
    QPixmap emptyTrashBitmap_;
    QPixmap fullTrashBitmap_;
    QPixmap globalBitmap_;
    QPixmap noteBitmap_;
};

}  // namespace holvane
