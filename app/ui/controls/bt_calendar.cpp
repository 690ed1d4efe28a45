/*
 * Keeps one date and derives the month grid from it. Once constructed, the calendar changes its
 * date through SetCalendarDate or SetDate, which call UpdateCalendar to place the month and the
 * current cell and then emit Change. Mouse and keyboard both end in ChooseCell, which steps to the
 * neighbouring month if a grey day was chosen and then sets the day. Painting and hit testing
 * share CellRect, so a click lands on the cell drawn there.
 */
#include "app/ui/controls/bt_calendar.h"
#include "app/ui/guarded_handlers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <array>

#include "platform/desktop/engine_text.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

constexpr int kWeekRows = 6;
constexpr int32_t kLastYear = 9999;

// Restores a flag on every way out.
class TFlagSet {
public:
    explicit TFlagSet(bool& flag) : flag_(flag) { flag_ = true; }
    // Sets false rather than the value found, so two of these must not nest on one flag.
    ~TFlagSet() { flag_ = false; }
    TFlagSet(const TFlagSet&) = delete;
    TFlagSet& operator=(const TFlagSet&) = delete;

private:
    bool& flag_;
};

}  // namespace

TBTCalendar::TBTCalendar(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    calendarDate_ = rtl::Date();
    UpdateCalendar();
}

bool TBTCalendar::IsLeapYear(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int32_t TBTCalendar::DaysPerMonth(int32_t year, int32_t month) {
    static constexpr std::array<int32_t, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table directly and must be 1 to 12. February 2024 gives 28 + 1.
    return kDays[static_cast<std::size_t>(month - 1)] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}

int32_t TBTCalendar::DaysThisMonth() const {
    return DaysPerMonth(Year(), Month());
}

int32_t TBTCalendar::DaysLastMonth() const {
    return Month() == 1 ? DaysPerMonth(Year() - 1, 12) : DaysPerMonth(Year(), Month() - 1);
}

int32_t TBTCalendar::Day() const {
    return rtl::DecodeDate(calendarDate_).Day;
}

int32_t TBTCalendar::Month() const {
    return rtl::DecodeDate(calendarDate_).Month;
}

int32_t TBTCalendar::Year() const {
    return rtl::DecodeDate(calendarDate_).Year;
}

// Drops the time of day. Unlike SetDate, it leaves UseCurrentDate as it was.
void TBTCalendar::SetCalendarDate(rtl::TDateTime date) {
    calendarDate_ = rtl::DateOf(date);
    UpdateCalendar();
    emit Change();
}

void TBTCalendar::SetDate(int32_t year, int32_t month, int32_t day) {
    // The day is cut to the month's length before encoding, so moving 31 January to April gives 30
    // April.
    calendarDate_ = rtl::EncodeDate(year, month, std::min(day, DaysPerMonth(year, month)));
    UseCurrentDate = false;
    UpdateCalendar();
    emit Change();
}

void TBTCalendar::SetYear(int32_t year) {
    if (year < 1 || year > kLastYear || year == Year()) return;
    SetDate(year, Month(), Day());
}

void TBTCalendar::SetMonth(int32_t month) {
    if (month < 1 || month > 12 || month == Month()) return;
    SetDate(Year(), month, Day());
}

// Setting the day already shown still emits Change, whereas SetMonth and SetYear return early for
// an unchanged value.
void TBTCalendar::SetDay(int32_t day) {
    if (day < 1) return;
    SetDate(Year(), Month(), std::min(day, DaysThisMonth()));
}

void TBTCalendar::SetStartOfWeek(int32_t day) {
    if (day == startOfWeek_ || day < 0 || day > 6) return;
    startOfWeek_ = day;
    // Only the layout moves; the date is the same, so Change is not emitted.
    UpdateCalendar();
}

void TBTCalendar::SetGridLineWidth(int width) {
    gridLineWidth_ = std::max(0, width);
    update();
}

void TBTCalendar::ChangeMonth(int32_t delta) {
    const rtl::TDateParts today = rtl::DecodeDate(calendarDate_);
    // Delta counts days from the edge of the month, the 1st going back and the last day going
    // forward, so a step of one always lands in the adjacent month. From 31 January, 31 + 1
    // reaches 1 February, and the day is then cut to February's last.
    const rtl::TDateTime from =
        rtl::EncodeDate(today.Year, today.Month, delta <= 0 ? 1 : DaysPerMonth(today.Year, today.Month));
    const rtl::TDateParts reached = rtl::DecodeDate(from + delta);
    const int32_t length = DaysPerMonth(reached.Year, reached.Month);
    SetCalendarDate(rtl::EncodeDate(reached.Year, reached.Month, today.Day < length ? today.Day : length));
}

void TBTCalendar::UpdateCalendar() {
    const TFlagSet updating(updating_);
    const rtl::TDateParts parts = rtl::DecodeDate(calendarDate_);
    // w is one more than the column of the 1st, with column 6 wrapping to 0; adding 7 keeps the
    // remainder from going negative. A w of 3 gives offset -1, so column 2 shows -1 + 2 = 1. A w
    // of 0 gives -5, so column 6 shows 1.
    const int32_t w = (rtl::DayOfWeek(rtl::EncodeDate(parts.Year, parts.Month, 1)) - startOfWeek_ + 7) % 7;
    monthOffset_ = w == 0 ? -5 : 2 - w;
    // The inverse of UnadjustedDay: with offset -1, day 15 gives 16, so column 2 of row 3. The
    // largest difference, 31 + 5 = 36, falls in row 6, so six week rows always suffice.
    col_ = (parts.Day - monthOffset_) % 7;
    row_ = (parts.Day - monthOffset_) / 7 + 1;
    update();
}

int32_t TBTCalendar::UnadjustedDay(int col, int row) const {
    return monthOffset_ + col + 7 * (row - 1);
}

std::string TBTCalendar::GetCellText(int col, int row) const {
    if (row == 0)
        return rtl::DefaultFormatSettings().ShortDayNames[static_cast<std::size_t>((col + startOfWeek_) % 7)];
    int32_t day = UnadjustedDay(col, row);
    // With offset -1 and 31 days in the month before, column 0 of row 1 shows -1 + 31 = 30. In a
    // month of 30 days, 33 shows as 3.
    if (day < 1)
        day += DaysLastMonth();
    else if (day > DaysThisMonth())
        day -= DaysThisMonth();
    return std::to_string(day);
}

bool TBTCalendar::CanSelectCell(int col, int row) const {
    return updating_ || (!ReadOnly && !GetCellText(col, row).empty());
}

void TBTCalendar::ChooseCell(int col, int row) {
    if (row < 1 || !CanSelectCell(col, row)) return;
    col_ = col;
    row_ = row;
    update();
    emit Clicked();
    // The cell's day is read before a change of month lays the days out anew.
    const int32_t day = std::stoi(GetCellText(col, row));
    const int32_t unadjusted = UnadjustedDay(col, row);
    if (unadjusted < 1)
        PrevMonth();
    else if (unadjusted > DaysThisMonth())
        NextMonth();
    // For a grey cell the month step has already emitted Change once, with the old day kept or
    // cut, and this emits it again. UpdateCalendar then moves the current cell to the day's place
    // in the new month.
    SetDay(day);
}

QSize TBTCalendar::sizeHint() const {
    return {kColumns * 30 + 6 * gridLineWidth_, kHeaderHeight + kWeekRows * 25 + 6 * gridLineWidth_};
}

int TBTCalendar::ColWidth() const {
    // Seven columns have six lines between them. Pixels left over by the division stay unused at
    // the right edge.
    return std::max(0, (width() - 6 * gridLineWidth_) / kColumns);
}

int TBTCalendar::RowHeight() const {
    // Six lines again: one below the header and five between the week rows.
    return std::max(0, (height() - 6 * gridLineWidth_ - kHeaderHeight) / kWeekRows);
}

QRect TBTCalendar::CellRect(int col, int row) const {
    const int x = col * (ColWidth() + gridLineWidth_);
    if (row == 0) return {x, 0, ColWidth(), kHeaderHeight};
    return {x, kHeaderHeight + gridLineWidth_ + (row - 1) * (RowHeight() + gridLineWidth_), ColWidth(),
            RowHeight()};
}

// A point on a grid line or in the leftover edge returns false and leaves col and row past the
// grid, so use them only on true.
bool TBTCalendar::CellAt(const QPoint& point, int& col, int& row) const {
    for (row = 0; row < kRows; ++row)
        for (col = 0; col < kColumns; ++col)
            if (CellRect(col, row).contains(point)) return true;
    return false;
}

void TBTCalendar::paintEvent(QPaintEvent*) {
    RunGuarded([&] {
        QPainter painter(this);
        const QPalette& colours = palette();
        // Painted under everything: the gaps between the cells let this colour through as the grid
        // lines.
        painter.fillRect(rect(), colours.color(QPalette::Mid));
        for (int row = 0; row < kRows; ++row) {
            for (int col = 0; col < kColumns; ++col) {
                const QRect cell = CellRect(col, row);
                const bool current = row == row_ && col == col_;
                QColor background = colours.color(row == 0 ? QPalette::Button : QPalette::Base);
                QColor text = colours.color(row == 0 ? QPalette::ButtonText : QPalette::Text);
                if (row > 0) {
                    const int32_t day = UnadjustedDay(col, row);
                    if (day < 1 || day > DaysThisMonth())
                        text = colours.color(QPalette::Disabled, QPalette::Text);
                }
                if (current) {
                    background = colours.color(QPalette::Highlight);
                    text = colours.color(QPalette::HighlightedText);
                }
                painter.fillRect(cell, background);
                painter.setPen(text);
                painter.drawText(cell, Qt::AlignCenter, desktop::DisplayText(GetCellText(col, row)));
                if (current && hasFocus()) {
                    painter.setPen(QPen(colours.color(QPalette::HighlightedText), 1, Qt::DotLine));
                    // A one-pixel outline reaches one pixel beyond the rectangle's width and
                    // height, so it is shrunk to stay inside the cell.
                    painter.drawRect(cell.adjusted(0, 0, -1, -1));
                }
            }
        }
    });
}

void TBTCalendar::mousePressEvent(QMouseEvent* event) {
    RunGuarded([&] {
        if (event->button() != Qt::LeftButton) return;
        setFocus(Qt::MouseFocusReason);
        int col = 0, row = 0;
        if (CellAt(event->position().toPoint(), col, row)) ChooseCell(col, row);
    });
}

void TBTCalendar::mouseDoubleClickEvent(QMouseEvent* event) {
    RunGuarded([&] {
        // Qt delivers the second press of a double click as this event alone, so the press is
        // handled here, and the date is set before DoubleClicked goes out.
        mousePressEvent(event);
        if (event->button() == Qt::LeftButton) emit DoubleClicked();
    });
}

void TBTCalendar::keyPressEvent(QKeyEvent* event) {
    RunGuarded([&] {
        int col = col_, row = row_;
        switch (event->key()) {
            case Qt::Key_Left:
                --col;
                break;
            case Qt::Key_Right:
                ++col;
                break;
            case Qt::Key_Up:
                --row;
                break;
            case Qt::Key_Down:
                ++row;
                break;
            default:
                QWidget::keyPressEvent(event);
                return;
        }
        // A move off the grid or into the header does nothing; the arrows do not wrap to the next
        // row.
        if (col >= 0 && col < kColumns && row >= 1 && row < kRows) ChooseCell(col, row);
    });
}

}  // namespace holvane
