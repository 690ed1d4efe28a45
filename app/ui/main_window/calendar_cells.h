#pragma once
// The four weeks of the main window's calendar as data: 28 cells, seven
// columns from Sunday and four rows of weeks, each with its text (the date
// in ProgramDateFormat and the day's marks), the entries it shows, and
// whether it is part of the selection. The date of cell (col, row) is the
// first shown Sunday + 7 row + col.
//
// Selection: the current cell counts as picked on its own only while
// MultiSelect is false; cells picked with Shift or Ctrl set MultiSelect.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"

namespace holvane {

// One entry shown in a cell.
struct TDisplayRecType {
    std::string ReasonName;
    int32_t ReasonID = 0;
    // "E" the employee's own entry, "G" a global entry.
    std::string RecType;
    // The reason's colour as the program keeps colours (0x00BBGGRR).
    int32_t DisplayColor = 0;
    std::string Comments;
};

struct TCellPos {
    int Col = 0;
    int Row = 0;
    bool operator==(const TCellPos&) const = default;
};

enum class TArrowKey { Left, Right, Up, Down };

class TCalendarCells {
public:
    static constexpr int kCols = 7;
    static constexpr int kRows = 4;

    // The four weeks from the Sunday on or before the date; the current cell
    // is in the first week on the date's weekday. Entries and marks go.
    void ShowWeeksFrom(rtl::TDateTime date);
    rtl::TDateTime FirstDate() const { return firstDate_; }
    rtl::TDateTime LastDate() const { return firstDate_ + kCols * kRows - 1; }
    rtl::TDateTime CellDate(TCellPos cell) const { return firstDate_ + 7 * cell.Row + cell.Col; }
    // "March 2024", with " - April 2024" when the weeks reach another month.
    std::string MonthCaption() const;
    // The Saturday of the third week, the balances' as-of date.
    rtl::TDateTime AsOfDate() const { return CellDate({6, 2}); }

    // The date and, after it, the day's marks ("*Started").
    const std::string& Text(TCellPos cell) const { return At(texts_, cell); }
    void SetText(TCellPos cell, std::string text) { At(texts_, cell) = std::move(text); }
    std::vector<TDisplayRecType>& Entries(TCellPos cell) { return At(entries_, cell); }
    const std::vector<TDisplayRecType>& Entries(TCellPos cell) const { return At(entries_, cell); }
    void ClearEntries();

    TCellPos Current() const { return current_; }
    void SetCurrent(TCellPos cell) { current_ = cell; }
    bool MultiSelect() const { return multiSelect_; }
    bool Selected(TCellPos cell) const { return At(selected_, cell); }
    void SetSelected(TCellPos cell, bool selected) { At(selected_, cell) = selected; }
    // Drawn as picked: the current cell alone, or a cell of the selection.
    bool Highlighted(TCellPos cell) const;
    // The selected cells column by column.
    std::vector<TCellPos> SelectedCells() const;

    // Nothing selected, MultiSelect off.
    void ClearCellSelection();
    // Shift and a click: every cell from the current one to the clicked one
    // in reading order (whole weeks between them), and nothing else.
    void SelectRange(TCellPos clicked);
    // Ctrl and a click: the clicked cell in or out of the selection.
    void ToggleCell(TCellPos clicked);
    // A plain click: the current cell picked unless cells were picked with
    // Shift or Ctrl.
    void Click();
    // An arrow key: with Shift the neighbour joins the selection; without,
    // the selection ends (the current cell stays picked only at the edge).
    // The current cell then moves, held inside the grid.
    void ArrowKey(TArrowKey key, bool shift);

private:
    template <typename T>
    static T& At(std::array<T, kCols * kRows>& cells, TCellPos cell) {
        return cells[static_cast<size_t>(cell.Col * kRows + cell.Row)];
    }
    template <typename T>
    static const T& At(const std::array<T, kCols * kRows>& cells, TCellPos cell) {
        return cells[static_cast<size_t>(cell.Col * kRows + cell.Row)];
    }

    rtl::TDateTime firstDate_ = 0;
    std::array<std::string, kCols * kRows> texts_;
    std::array<std::vector<TDisplayRecType>, kCols * kRows> entries_;
    std::array<bool, kCols * kRows> selected_{};
    TCellPos current_;
    bool multiSelect_ = false;
};

// The day number a cell shows: the day of month at the place of "dd" in
// ProgramDateFormat; the 1st with its month ("Apr 01", or "01 Apr" where
// the day comes first), drawn red unless the cell is highlighted.
struct TDayNumber {
    std::string Text;
    bool FirstOfMonth = false;
};
TDayNumber DayNumber(const TCalendarCells& cells, TCellPos cell);

// The dates of the employee that mark calendar days; 0 for none.
struct TEmploymentDates {
    rtl::TDateTime StartDate = 0;
    rtl::TDateTime EndDate = 0;
};

// The marks of a day: the first day of the user benefit year (PrefUserMonth,
// PrefUserDay), the employee's anniversary, start and end: "*User Year",
// "*Anniversary", "*User/Anniv", "*Started", "*User/Started", then
// "*Terminated" after any other.
std::string DayMarks(rtl::TDateTime day, const TEmploymentDates& employee);

}  // namespace holvane
