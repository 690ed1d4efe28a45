/*
 * Drives TBTCalendar through its setters, mouse clicks and keys, and checks the selected date, the
 * cell texts and the signals. The fixture gives each test a new calendar that starts on 15 March
 * 2024 and has a known size, so that a column and row can be turned into a click position. Row 0
 * holds the weekday names and rows 1 to 6 the days, grey ones of the neighbouring months included.
 */
#include "app/ui/controls/bt_calendar.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <vector>

#include "ui/support/ui_settings.h"

namespace {

using holvane::TBTCalendar;

using uitest::Iso;

class Calendar : public ::testing::Test {
protected:
    // Seven columns of 30 pixels with six 1-pixel gaps give 216; a 17-pixel header and six rows of
    // 20, each with a 1-pixel gap above it, give 143. ClickCell relies on these sizes.
    Calendar() { calendar_.resize(7 * 30 + 6, 17 + 6 * 20 + 6); }

    // Clicks the middle of a cell.
    void ClickCell(int col, int row) {
        // One step is a cell plus its gap: 31 across, 21 down. Cell (4, 1) gives x = 4 * 31 + 15 =
        // 139 and y = 17 + 1 + 0 + 10 = 28.
        const int x = col * 31 + 15;
        const int y = row == 0 ? 8 : 17 + 1 + (row - 1) * 21 + 10;
        QTest::mouseClick(&calendar_, Qt::LeftButton, Qt::NoModifier, QPoint(x, y));
    }

    // Declared before the calendar, so the settings are in force when it is built and outlive it.
    uitest::ScopedUiSettings settings_;
    TBTCalendar calendar_;
};

TEST_F(Calendar, StartsOnTodayAndLaysOutTheMonth) {
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-03-15");
    EXPECT_TRUE(calendar_.UseCurrentDate);
    // 1 March 2024 is a Friday.
    EXPECT_EQ(calendar_.MonthOffset(), -4);
    // A cell's day number is MonthOffset + col + 7 * (row - 1). Column 5 gives -4 + 5 = 1. Column
    // 0 gives -4, and as 0 stands for 29 February, that is the 25th. Column 0 of row 6 gives -4 +
    // 35 = 31.
    EXPECT_EQ(calendar_.GetCellText(5, 1), "1");
    const std::vector<std::string> february = {"25", "26", "27", "28", "29"};
    for (int col = 0; col < 5; ++col) EXPECT_EQ(calendar_.GetCellText(col, 1), february[col]);
    EXPECT_EQ(calendar_.GetCellText(0, 6), "31");
    EXPECT_EQ(calendar_.GetCellText(1, 6), "1");  // April
    EXPECT_EQ(calendar_.GetCellText(0, 0), "Sun");
    EXPECT_EQ(calendar_.Col(), 5);
    EXPECT_EQ(calendar_.Row(), 3);
}

// The column of the 1st is its weekday less the start of the week, wrapped to 0..6, and
// MonthOffset is 1 minus that column. For Sunday 1 September in a week from Monday, 0 - 1 wraps to
// 6, so the offset is -5.
TEST_F(Calendar, TheFirstAlwaysLiesInTheFirstWeekRow) {
    struct Case {
        int Year, Month, StartOfWeek, MonthOffset, FirstColumn;
    };
    const std::vector<Case> cases = {
        {2024, 3, 0, -4, 5},  // Friday
        {2024, 6, 0, -5, 6},  // Saturday, the last column
        {2024, 9, 0, 1, 0},   // Sunday, the first column
        {2024, 9, 1, -5, 6},  // Sunday in a week from Monday
        {2024, 4, 1, 1, 0},   // Monday in a week from Monday
        {2024, 3, 1, -3, 4},
    };
    for (const Case& c : cases) {
        calendar_.SetStartOfWeek(c.StartOfWeek);
        calendar_.SetCalendarDate(rtl::EncodeDate(c.Year, c.Month, 1));
        EXPECT_EQ(calendar_.MonthOffset(), c.MonthOffset)
            << c.Year << "-" << c.Month << " from " << c.StartOfWeek;
        EXPECT_EQ(calendar_.GetCellText(c.FirstColumn, 1), "1");
        EXPECT_EQ(calendar_.Col(), c.FirstColumn);
        EXPECT_EQ(calendar_.Row(), 1);
    }
}

TEST_F(Calendar, TheWeekCanStartOnMonday) {
    calendar_.SetStartOfWeek(1);
    EXPECT_EQ(calendar_.GetCellText(0, 0), "Mon");
    EXPECT_EQ(calendar_.GetCellText(6, 0), "Sun");
    EXPECT_EQ(calendar_.GetCellText(4, 1), "1");  // Friday
}

TEST_F(Calendar, ClickingAGreyDayMovesToItsMonth) {
    QSignalSpy changes(&calendar_, &TBTCalendar::Change);
    QSignalSpy clicks(&calendar_, &TBTCalendar::Clicked);
    ClickCell(4, 1);  // the grey 29 of February
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-02-29");
    EXPECT_GE(changes.count(), 1);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_FALSE(calendar_.UseCurrentDate);

    // February 2024 starts on a Thursday, so its offset is -3 and this cell is -3 + 6 + 28 = 31,
    // two days past the 29th.
    ClickCell(6, 5);  // 2 March, grey in February's view
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-03-02");
    ClickCell(2, 3);  // a day of the month itself
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-03-12");
    ClickCell(2, 0);  // the header changes nothing
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-03-12");
}

TEST_F(Calendar, TheKeyboardMovesAcrossMonthsToo) {
    calendar_.SetCalendarDate(rtl::EncodeDate(2024, 3, 1));
    QTest::keyClick(&calendar_, Qt::Key_Left);
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-02-29");
    // Down moves a week: 29 February plus 7 days is 7 March.
    QTest::keyClick(&calendar_, Qt::Key_Down);
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-03-07");
}

TEST_F(Calendar, AReadOnlyCalendarKeepsItsDay) {
    calendar_.ReadOnly = true;
    ClickCell(4, 1);
    QTest::keyClick(&calendar_, Qt::Key_Right);
    EXPECT_EQ(Iso(calendar_.CalendarDate()), "2024-03-15");
}

// A day past the month's end is cut to its last day, whichever part was set. Month 13, day 0 and
// year 0 are ignored without a Change. Setting the month or year already shown is silent too, but
// setting the same day again still fires.
TEST_F(Calendar, DayMonthAndYearHoldTheDayWithinTheMonth) {
    struct Case {
        const char* Start;
        char Part;
        int Value;
        const char* Result;
        bool Fires;
    };
    const std::vector<Case> cases = {
        {"2023-01-31", 'm', 2, "2023-02-28", true},   {"2024-01-31", 'm', 2, "2024-02-29", true},
        {"2024-04-10", 'd', 31, "2024-04-30", true},  {"2024-02-29", 'y', 2023, "2023-02-28", true},
        {"2024-04-10", 'm', 4, "2024-04-10", false},  {"2024-04-10", 'y', 2024, "2024-04-10", false},
        {"2024-04-10", 'm', 13, "2024-04-10", false}, {"2024-04-10", 'd', 0, "2024-04-10", false},
        {"2024-04-10", 'y', 0, "2024-04-10", false},  {"2024-04-10", 'd', 10, "2024-04-10", true},
    };
    for (const Case& c : cases) {
        const std::string start(c.Start);
        calendar_.SetCalendarDate(rtl::EncodeDate(std::stoi(start.substr(0, 4)),
                                                  std::stoi(start.substr(5, 2)), std::stoi(start.substr(8))));
        // Made after SetCalendarDate, so that setting up the start date is not counted.
        QSignalSpy changes(&calendar_, &TBTCalendar::Change);
        if (c.Part == 'd') calendar_.SetDay(c.Value);
        if (c.Part == 'm') calendar_.SetMonth(c.Value);
        if (c.Part == 'y') calendar_.SetYear(c.Value);
        EXPECT_EQ(Iso(calendar_.CalendarDate()), c.Result) << c.Start << " " << c.Part << " " << c.Value;
        EXPECT_EQ(changes.count() > 0, c.Fires) << c.Start << " " << c.Part << " " << c.Value;
    }
}

TEST_F(Calendar, ChangingTheMonthKeepsTheDayWhereItCan) {
    struct Case {
        const char* Start;
        int Delta;
        const char* Result;
    };
    const std::vector<Case> cases = {
        {"2024-01-31", 1, "2024-02-29"}, {"2024-03-31", -1, "2024-02-29"}, {"2023-03-31", -1, "2023-02-28"},
        {"2024-12-15", 1, "2025-01-15"}, {"2024-01-15", -1, "2023-12-15"}, {"2024-02-29", 1, "2024-03-29"},
        {"2024-05-31", 1, "2024-06-30"},
    };
    for (const Case& c : cases) {
        const std::string start(c.Start);
        calendar_.SetCalendarDate(rtl::EncodeDate(std::stoi(start.substr(0, 4)),
                                                  std::stoi(start.substr(5, 2)), std::stoi(start.substr(8))));
        if (c.Delta > 0)
            calendar_.NextMonth();
        else
            calendar_.PrevMonth();
        EXPECT_EQ(Iso(calendar_.CalendarDate()), c.Result) << c.Start << " " << c.Delta;
    }
}

TEST_F(Calendar, MonthLengths) {
    EXPECT_TRUE(TBTCalendar::IsLeapYear(2000));
    EXPECT_FALSE(TBTCalendar::IsLeapYear(1900));
    EXPECT_TRUE(TBTCalendar::IsLeapYear(2024));
    EXPECT_EQ(TBTCalendar::DaysPerMonth(2023, 2), 28);
    // 1 January 2024 is a Monday, so column 0 of the first week is the last day of December.
    calendar_.SetCalendarDate(rtl::EncodeDate(2024, 1, 10));
    EXPECT_EQ(calendar_.DaysThisMonth(), 31);
    EXPECT_EQ(calendar_.DaysLastMonth(), 31);  // December 2023
    EXPECT_EQ(calendar_.GetCellText(0, 1), "31");
}

}  // namespace
