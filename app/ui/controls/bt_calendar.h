#pragma once
// The program's month calendar: a header row with the short day names and
// six week rows with the days of one month, the days of the months before
// and after filling the first and last rows in grey. Clicking or moving to a
// grey day moves to its month.
//
// The cell in column c of week row r (r >= 1) stands for day
// MonthOffset + c + 7(r - 1) of the month shown: days below 1 belong to the
// month before, days beyond the month's length to the month after. The 1st
// always lies in the first week row, so that row always shows at least one
// day of the month.
#include <QWidget>
#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"

namespace holvane {

class TBTCalendar : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumns = 7;
    static constexpr int kRows = 7;
    static constexpr int kHeaderHeight = 17;

    explicit TBTCalendar(QWidget* parent = nullptr);

    rtl::TDateTime CalendarDate() const { return calendarDate_; }
    void SetCalendarDate(rtl::TDateTime date);
    int32_t MonthOffset() const { return monthOffset_; }

    int32_t Day() const;
    int32_t Month() const;
    int32_t Year() const;
    // Values below 1 are ignored, and so is a month above 12. A day beyond
    // the month's length gives its last day; a new month or year keeps the
    // day where that month has it, else takes its last day. A change fires Change.
    void SetDay(int32_t day);
    void SetMonth(int32_t month);
    void SetYear(int32_t year);

    // The weekday of column 0: 0 Sunday, 1 Monday ... 6 Saturday.
    int32_t StartOfWeek() const { return startOfWeek_; }
    void SetStartOfWeek(int32_t day);
    // True until the date is changed through Day, Month or Year.
    bool UseCurrentDate = true;
    // The user cannot select another day.
    bool ReadOnly = false;
    int GridLineWidth() const { return gridLineWidth_; }
    void SetGridLineWidth(int width);

    void NextMonth() { ChangeMonth(1); }
    void PrevMonth() { ChangeMonth(-1); }

    static bool IsLeapYear(int32_t year);
    static int32_t DaysPerMonth(int32_t year, int32_t month);
    int32_t DaysThisMonth() const;
    int32_t DaysLastMonth() const;

    // The short day name in row 0, else the day number the cell shows.
    std::string GetCellText(int col, int row) const;
    // The current cell.
    int Col() const { return col_; }
    int Row() const { return row_; }

    QSize sizeHint() const override;

signals:
    // After every change of the date.
    void Change();
    // A cell was chosen with the mouse or the keyboard, before the date follows it.
    void Clicked();
    void DoubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The day number of a week-row cell before it is moved into a neighbouring month.
    int32_t UnadjustedDay(int col, int row) const;
    bool CanSelectCell(int col, int row) const;
    // Makes the cell current and follows it with the date, as a click does.
    void ChooseCell(int col, int row);
    void ChangeMonth(int32_t delta);
    void SetDate(int32_t year, int32_t month, int32_t day);
    void UpdateCalendar();
    // The cells share the width and height left by the grid lines and the header row.
    int ColWidth() const;
    int RowHeight() const;
    QRect CellRect(int col, int row) const;
    bool CellAt(const QPoint& point, int& col, int& row) const;

    rtl::TDateTime calendarDate_ = 0;
    int32_t monthOffset_ = 0;
    int32_t startOfWeek_ = 0;
    int gridLineWidth_ = 1;
    int col_ = 0;
    int row_ = 1;
    // True while the calendar moves its own current cell.
    bool updating_ = false;
};

}  // namespace holvane
