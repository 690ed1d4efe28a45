/*
 * Works out dates, selection and day texts for a four-week grid held in arrays. ShowWeeksFrom
 * fixes the first Sunday, and the date of any cell is counted from it. The mouse and key methods
 * share the current cell, the per-cell flags and the multi-select switch, and Highlighted combines
 * the three. DayNumber and DayMarks are free functions: the first reads back the date text that
 * ShowWeeksFrom put in the cell.
 */
#include "app/ui/main_window/calendar_cells.h"

#include <algorithm>

#include "app/ui/application_globals.h"
#include "platform/datelib/date_library.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

std::string Format(std::string_view pattern, rtl::TDateTime date) {
    return rtl::FormatDateTime(pattern, date, rtl::DefaultFormatSettings());
}

// Cells are numbered in reading order for ranges: ten per week.
int ReadingOrder(TCellPos cell) {
    // Seven columns fit into ten numbers, so weeks never overlap: Saturday of the first week is 6
    // and the next Sunday is 10.
    return 10 * cell.Row + cell.Col;
}

}  // namespace

void TCalendarCells::ShowWeeksFrom(rtl::TDateTime date) {
    date = rtl::DateOf(date);
    // DayOfWeek counts Sunday as 1, so a Wednesday gives 4 - 1 = 3 and the first shown day is
    // three days earlier.
    const int weekday = rtl::DayOfWeek(date) - 1;
    firstDate_ = date - weekday;
    for (int row = 0; row < kRows; ++row)
        for (int col = 0; col < kCols; ++col)
            SetText({col, row}, Format(ProgramDateFormat, CellDate({col, row})));
    // The entries belonged to the former dates. The selection flags are not touched here;
    // ClearCellSelection resets those.
    ClearEntries();
    current_ = {weekday, 0};
}

std::string TCalendarCells::MonthCaption() const {
    std::string caption = Format("mmmm yyyy", firstDate_);
    // Comparing the two ends is enough, because 28 days touch at most two months.
    if (Format("mmmm", LastDate()) != Format("mmmm", firstDate_))
        caption += " - " + Format("mmmm yyyy", LastDate());
    return caption;
}

void TCalendarCells::ClearEntries() {
    for (auto& entries : entries_) entries.clear();
}

bool TCalendarCells::Highlighted(TCellPos cell) const {
    return (cell == current_ && !multiSelect_) || Selected(cell);
}

std::vector<TCellPos> TCalendarCells::SelectedCells() const {
    std::vector<TCellPos> cells;
    for (int col = 0; col < kCols; ++col)
        for (int row = 0; row < kRows; ++row)
            if (Selected({col, row})) cells.push_back({col, row});
    return cells;
}

void TCalendarCells::ClearCellSelection() {
    selected_.fill(false);
    multiSelect_ = false;
}

void TCalendarCells::SelectRange(TCellPos clicked) {
    const int from = std::min(ReadingOrder(clicked), ReadingOrder(current_));
    const int to = std::max(ReadingOrder(clicked), ReadingOrder(current_));
    for (int col = 0; col < kCols; ++col)
        for (int row = 0; row < kRows; ++row) {
            const int order = ReadingOrder({col, row});
            // Cells outside the range are set to false, which replaces any earlier selection. With
            // Friday of week one current (5) and Monday of week two clicked (11), Friday to Monday
            // are picked. The current cell does not move, so a further Shift click measures from
            // the same start.
            SetSelected({col, row}, order >= from && order <= to);
        }
    multiSelect_ = true;
}

void TCalendarCells::ToggleCell(TCellPos clicked) {
    SetSelected(clicked, !Selected(clicked));
    multiSelect_ = true;
}

void TCalendarCells::Click() {
    if (!multiSelect_) SetSelected(current_, true);
}

void TCalendarCells::ArrowKey(TArrowKey key, bool shift) {
    TCellPos target = current_;
    switch (key) {
        case TArrowKey::Left:
            target.Col = std::max(target.Col - 1, 0);
            break;
        case TArrowKey::Right:
            target.Col = std::min(target.Col + 1, kCols - 1);
            break;
        case TArrowKey::Up:
            target.Row = std::max(target.Row - 1, 0);
            break;
        case TArrowKey::Down:
            target.Row = std::min(target.Row + 1, kRows - 1);
            break;
    }
    if (shift) {
        if (target != current_) multiSelect_ = true;
        SetSelected(target, true);
    } else {
        // The cell being left is unpicked unless the move was stopped at the edge, as with Right
        // in column 6, where the target equals the current cell.
        SetSelected(current_, target == current_);
        multiSelect_ = false;
    }
    current_ = target;
}

TDayNumber DayNumber(const TCalendarCells& cells, TCellPos cell) {
    const std::string& text = cells.Text(cell);
    const size_t place = ProgramDateFormat.find("dd");
    // With "mm/dd/yyyy" the place is 3, and "04/01/2024" yields "01". A format without "dd" or a
    // text too short for it yields an empty day.
    const std::string day =
        place == std::string::npos || text.size() < place + 2 ? std::string() : text.substr(place, 2);
    if (day != "01") return {day, false};
    const bool monthFirst = ProgramDateFormat.find("mm") < place;
    return {Format(monthFirst ? "mmm dd" : "dd mmm", cells.CellDate(cell)), true};
}

std::string DayMarks(rtl::TDateTime day, const TEmploymentDates& employee) {
    std::string marks;
    const int32_t year = datelib::Year(day);
    if (day == datelib::NearestValidDate(year, PrefUserMonth, PrefUserDay)) marks = "*User Year";
    if (employee.StartDate != 0) {
        // The start day itself is not an anniversary, hence the strict comparison. Days are
        // compared for equality, so the day must carry no time part.
        const bool anniversary = day > employee.StartDate &&
                                 day == datelib::NearestValidDate(year, datelib::Month(employee.StartDate),
                                                                  datelib::Day(employee.StartDate));
        if (anniversary || day == employee.StartDate) {
            const char* own = anniversary ? "*Anniversary" : "*Started";
            const char* shared = anniversary ? "*User/Anniv" : "*User/Started";
            if (marks.empty())
                marks = own;
            else if (marks == "*User Year")
                marks = shared;
        }
    }
    // This mark is appended rather than merged, so a day can read "*User Year*Terminated".
    if (employee.EndDate != 0 && day == employee.EndDate) marks += "*Terminated";
    return marks;
}

}  // namespace holvane
