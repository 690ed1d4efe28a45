// The calendar's four weeks as data: the dates, the month caption and the
// as-of date, the day numbers, the marks of a day, and the selection by
// Shift, Ctrl and the arrow keys.
#include "app/ui/main_window/calendar_cells.h"

#include <gtest/gtest.h>

#include "app/ui/application_globals.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace {

using holvane::TArrowKey;
using holvane::TCalendarCells;
using holvane::TCellPos;

rtl::TDateTime Date(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

class CalendarCells : public testing::Test {
protected:
    // The initialisers copy the three globals before the body overwrites them. User month 7 and
    // day 1 make the user year start on 1 July, which the "User Year" marks below count on.
    CalendarCells()
        : format_(holvane::ProgramDateFormat), month_(holvane::PrefUserMonth), day_(holvane::PrefUserDay) {
        holvane::ProgramDateFormat = "mm/dd/yyyy";
        holvane::PrefUserMonth = 7;
        holvane::PrefUserDay = 1;
    }
    // googletest builds a new fixture object for each test, so the globals come back even when an
    // assertion fails or a test changes the date format midway.
    ~CalendarCells() override {
        holvane::ProgramDateFormat = format_;
        holvane::PrefUserMonth = month_;
        holvane::PrefUserDay = day_;
    }
    std::vector<TCellPos> Selection() const { return cells_.SelectedCells(); }

    TCalendarCells cells_;

private:
    std::string format_;
    uint16_t month_;
    uint16_t day_;
};

TEST_F(CalendarCells, FourWeeksFromASundayInMarch2024) {
    // The 27th is a Wednesday, so the weeks begin on the Sunday before it. A cell is {column,
    // row}: {0, 1} is 24 March plus 7 days, the 31st, and {1, 1} is the day after, 1 April.
    cells_.ShowWeeksFrom(Date(2024, 3, 27));
    EXPECT_EQ(cells_.FirstDate(), Date(2024, 3, 24));
    EXPECT_EQ(cells_.MonthCaption(), "March 2024 - April 2024");
    EXPECT_EQ(cells_.Text({0, 1}), "03/31/2024");
    EXPECT_EQ(holvane::DayNumber(cells_, {0, 1}).Text, "31");
    EXPECT_FALSE(holvane::DayNumber(cells_, {0, 1}).FirstOfMonth);
    EXPECT_EQ(holvane::DayNumber(cells_, {1, 1}).Text, "Apr 01");
    EXPECT_TRUE(holvane::DayNumber(cells_, {1, 1}).FirstOfMonth) << "drawn red";
    // The as-of date is the Saturday of the third week, not of the last: 24 March plus 20 days is
    // 13 April, while the weeks shown run to 20 April.
    EXPECT_EQ(cells_.AsOfDate(), Date(2024, 4, 13));
    EXPECT_EQ((cells_.Current()), (TCellPos{3, 0})) << "the 27th is a Wednesday";

    // With the day first in the program's format, the label of a month's first day also puts the
    // day before the month name.
    holvane::ProgramDateFormat = "dd.mm.yyyy";
    cells_.ShowWeeksFrom(Date(2024, 3, 24));
    EXPECT_EQ(holvane::DayNumber(cells_, {1, 1}).Text, "01 Apr");

    cells_.ShowWeeksFrom(Date(2026, 2, 1));
    EXPECT_EQ(cells_.MonthCaption(), "February 2026") << "the four weeks end on the 28th";
}

TEST_F(CalendarCells, DayMarks) {
    struct TCase {
        rtl::TDateTime Day;
        holvane::TEmploymentDates Employee;
        const char* Marks;
    };
    // A row holds the day looked at, the start and end dates with 0 for none, and the marks
    // expected. An anniversary on 1 July gives one merged mark, while a termination is appended to
    // the other mark. A start on 29 February is marked on the 28th in 2023, but in the leap year
    // 2024 on the 29th, leaving the 28th bare.
    const std::vector<TCase> cases = {
        {Date(2024, 7, 1), {Date(2019, 7, 1), 0}, "*User/Anniv"},
        {Date(2019, 7, 1), {Date(2019, 7, 1), 0}, "*User/Started"},
        {Date(2024, 3, 5), {Date(2019, 3, 5), 0}, "*Anniversary"},
        {Date(2019, 3, 5), {Date(2019, 3, 5), 0}, "*Started"},
        {Date(2024, 7, 1), {Date(2019, 3, 5), 0}, "*User Year"},
        {Date(2024, 3, 5), {Date(2019, 3, 5), Date(2024, 3, 5)}, "*Anniversary*Terminated"},
        {Date(2024, 7, 1), {Date(2019, 3, 5), Date(2024, 7, 1)}, "*User Year*Terminated"},
        {Date(2024, 3, 6), {Date(2019, 3, 5), Date(2024, 3, 6)}, "*Terminated"},
        {Date(2023, 2, 28), {Date(2020, 2, 29), 0}, "*Anniversary"},
        {Date(2024, 2, 29), {Date(2020, 2, 29), 0}, "*Anniversary"},
        {Date(2024, 2, 28), {Date(2020, 2, 29), 0}, ""},
        {Date(2024, 3, 5), {0, 0}, ""},
    };
    for (const TCase& test : cases)
        EXPECT_EQ(holvane::DayMarks(test.Day, test.Employee), test.Marks)
            << rtl::FormatDateTime("yyyy-mm-dd", test.Day, rtl::DefaultFormatSettings());
}

TEST_F(CalendarCells, SelectionByShiftCtrlAndArrows) {
    cells_.ShowWeeksFrom(Date(2024, 3, 24));
    cells_.SetCurrent({5, 0});
    // The range runs in reading order over the end of the row, not as a rectangle: {5, 0}, {6, 0},
    // {0, 1} and {1, 1}.
    cells_.SelectRange({1, 1});
    EXPECT_EQ(Selection().size(), 4u) << "Friday and Saturday, then Sunday and Monday of the next week";
    EXPECT_TRUE(cells_.Selected({6, 0}));
    EXPECT_TRUE(cells_.Selected({0, 1}));
    EXPECT_FALSE(cells_.Selected({2, 1}));
    EXPECT_TRUE(cells_.MultiSelect());
    EXPECT_FALSE(cells_.Highlighted({4, 0}));

    cells_.ToggleCell({6, 0});
    EXPECT_FALSE(cells_.Selected({6, 0}));
    cells_.ToggleCell({3, 3});
    EXPECT_TRUE(cells_.Selected({3, 3}));
    cells_.Click();
    EXPECT_FALSE(cells_.Selected({6, 0})) << "a click keeps a Ctrl selection";

    struct TKeyCase {
        TCellPos From;
        TArrowKey Key;
        bool Shift;
        TCellPos To;
        bool FromSelected;
        bool ToSelected;
        bool MultiSelect;
    };
    // At an edge the position stays instead of wrapping: Left from {0, 1} does not reach {6, 0}.
    // From and To are then one cell, so their two flags must agree, and Shift starts no multiple
    // selection there. Away from the edge, Shift selects the cell reached but not the one left.
    const std::vector<TKeyCase> keys = {
        {{2, 1}, TArrowKey::Right, true, {3, 1}, false, true, true},
        {{2, 1}, TArrowKey::Down, false, {2, 2}, false, false, false},
        {{0, 1}, TArrowKey::Left, false, {0, 1}, true, true, false},
        {{6, 3}, TArrowKey::Down, true, {6, 3}, true, true, false},
        {{3, 0}, TArrowKey::Up, false, {3, 0}, true, true, false},
    };
    for (const TKeyCase& key : keys) {
        // The same cells_ serves every row of the table and still holds the toggles made above,
        // which would otherwise leak into the flags expected here.
        cells_.ClearCellSelection();
        cells_.SetCurrent(key.From);
        cells_.ArrowKey(key.Key, key.Shift);
        EXPECT_EQ(cells_.Current(), key.To);
        EXPECT_EQ(cells_.Selected(key.From), key.FromSelected);
        EXPECT_EQ(cells_.Selected(key.To), key.ToSelected);
        EXPECT_EQ(cells_.MultiSelect(), key.MultiSelect);
    }
}

}  // namespace
