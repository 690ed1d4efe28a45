/*
 * Checks date arithmetic and text helpers against tables of worked cases: parts of a date, shifts
 * by months and years, whole-month differences, repair of impossible dates, the short date pattern
 * and doubled ampersands. Shifting and counting are tested apart and then against each other,
 * since a count from a start to its shifted date must return the shift. Tables that compare dates
 * as text show a readable day on failure but do not see the time, so the time of day has its own
 * test.
 */
#include "platform/datelib/date_library.h"

#include <gtest/gtest.h>

#include <array>

#include "platform/datelib/accelerator_text.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/exceptions.h"

namespace {

using datelib::TDateTime;

TDateTime D(int32_t year, int32_t month, int32_t day) {
    return rtl::EncodeDate(year, month, day);
}

// Uses default format settings, so the text does not follow the machine's regional settings. The
// pattern has no time part, so two moments of the same day compare equal.
std::string Text(TDateTime value) {
    return rtl::FormatDateTime("yyyy-mm-dd", value, rtl::TFormatSettings{});
}

TEST(DateLibrary, PartsOfADate) {
    // 0.75 of a day is 18:00; the parts must come from the day alone.
    const TDateTime value = D(2024, 2, 29) + 0.75;
    EXPECT_EQ(datelib::Day(value), 29);
    EXPECT_EQ(datelib::Month(value), 2);
    EXPECT_EQ(datelib::Year(value), 2024);
}

TEST(DateLibrary, DaysInMonthFollowsLeapYears) {
    struct Case {
        TDateTime Date;
        int Days;
    };
    // The last row is day number -0.5, on the negative side of the calendar's zero day, 30
    // December 1899; it must still be read as December.
    const std::array<Case, 7> cases = {{
        {D(2024, 2, 10), 29},
        {D(2023, 2, 28), 28},
        {D(1900, 2, 1), 28},  // a century not divisible by 400
        {D(2000, 2, 1), 29},
        {D(2024, 4, 30), 30},
        {D(2024, 12, 31), 31},
        {D(1899, 12, 30) - 0.5, 31},
    }};
    for (const Case& c : cases) EXPECT_EQ(datelib::DaysInMonth(c.Date), c.Days) << Text(c.Date);
}

TEST(DateLibrary, ShiftingByMonthsAndYearsStaysInTheTargetMonth) {
    struct Case {
        TDateTime From;
        int32_t Months;
        TDateTime Expected;
    };
    // The day is kept when the target month has it and otherwise cut to that month's last day. 31
    // May 2024 less 13 months lands in April 2023, which has 30 days, and 30 January 2024 plus 25
    // months lands in February 2026, which has 28.
    const std::array<Case, 9> cases = {{
        {D(2024, 1, 31), 1, D(2024, 2, 29)},
        {D(2023, 1, 31), 1, D(2023, 2, 28)},
        {D(2024, 3, 31), -1, D(2024, 2, 29)},
        {D(2024, 5, 31), -13, D(2023, 4, 30)},
        {D(2024, 12, 15), 1, D(2025, 1, 15)},
        {D(2024, 1, 15), -12, D(2023, 1, 15)},
        {D(2024, 1, 15), -1, D(2023, 12, 15)},
        {D(2024, 8, 31), 0, D(2024, 8, 31)},
        {D(2024, 1, 30), 25, D(2026, 2, 28)},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(Text(datelib::AddMonths(c.From, c.Months)), Text(c.Expected))
            << Text(c.From) << " + " << c.Months;

    EXPECT_EQ(datelib::AddYears(D(2024, 2, 29), 1), D(2025, 2, 28));
    EXPECT_EQ(datelib::AddYears(D(2024, 2, 29), -4), D(2020, 2, 29));
    EXPECT_EQ(datelib::AddYears(D(2023, 3, 1), -1), D(2022, 3, 1));
}

TEST(DateLibrary, ShiftingKeepsTheTimeOfDay) {
    EXPECT_DOUBLE_EQ(datelib::AddMonths(D(2024, 1, 31) + 0.25, 1), D(2024, 2, 29) + 0.25);
    // Before the zero day the fraction is still a time counted forward, though the number is
    // negative: 29 December 1899 is -1, and -1.75 is 18:00 on that day. A year later the number is
    // positive, so the same 18:00 has to be added as +0.75.
    EXPECT_DOUBLE_EQ(datelib::AddYears(D(1899, 12, 29) - 0.75, 1), D(1900, 12, 29) + 0.75);
}

TEST(DateLibrary, AResultOutsideTheCalendarIsAConversionError) {
    // The results would fall in year 10000 here and in year 0 below, both outside years 1 to 9999.
    EXPECT_THROW(datelib::AddYears(D(9999, 6, 1), 1), rtl::EConvertError);
    EXPECT_THROW(datelib::AddMonths(D(1, 1, 31), -1), rtl::EConvertError);
}

TEST(DateLibrary, MonthDiffCountsWholeMonths) {
    struct Case {
        TDateTime A;
        TDateTime B;
        int32_t Months;
    };
    // A month counts once the start's day is reached, or the last day of a shorter month. From 31
    // January 2024, 28 February gives 0 because the 29th is still to come, while 30 March gives 1
    // because the 31st is not reached. Backwards the count rounds toward zero: 15 February to 16
    // January is 0, and to 15 January is -1.
    const std::array<Case, 13> cases = {{
        {D(2024, 1, 15), D(2024, 1, 15), 0},
        {D(2024, 1, 15), D(2024, 2, 14), 0},
        {D(2024, 1, 15), D(2024, 2, 15), 1},
        {D(2024, 1, 15), D(2025, 1, 14), 11},
        {D(2024, 1, 15), D(2025, 1, 15), 12},
        // From a month end: the shorter month's last day completes the month.
        {D(2024, 1, 31), D(2024, 2, 28), 0},
        {D(2024, 1, 31), D(2024, 2, 29), 1},
        {D(2023, 1, 31), D(2023, 2, 28), 1},
        {D(2024, 1, 31), D(2024, 3, 30), 1},
        {D(2024, 2, 15), D(2024, 1, 16), 0},
        {D(2024, 2, 15), D(2024, 1, 15), -1},
        {D(2024, 3, 31), D(2024, 2, 29), -1},
        {D(2024, 3, 31), D(2023, 3, 31), -12},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(datelib::MonthDiff(c.A, c.B), c.Months) << Text(c.A) << " to " << Text(c.B);
}

TEST(DateLibrary, MonthDiffUndoesAddMonths) {
    // Band ends are start dates shifted by whole months; the months of
    // service counted at such an end must be exactly that many.
    const std::array<TDateTime, 5> starts = {D(2024, 1, 31), D(2023, 2, 28), D(2024, 2, 29), D(2024, 8, 30),
                                             D(2024, 6, 1)};
    // Each start is shifted by every count from -30 to 30, which crosses year ends and both leap
    // and common Februaries in either direction.
    for (TDateTime start : starts)
        for (int32_t n = -30; n <= 30; ++n)
            EXPECT_EQ(datelib::MonthDiff(start, datelib::AddMonths(start, n)), n)
                << Text(start) << " + " << n;
}

TEST(DateLibrary, NearestValidDate) {
    struct Case {
        int32_t Year, Month, Day;
        TDateTime Expected;
    };
    // Months outside 1 to 12 carry into the year: 0 is the December before, -1 the November
    // before, and 25 is January two years on. The day is then fitted to the month reached, down to
    // its last day or, from 0, up to 1.
    const std::array<Case, 9> cases = {{
        {2023, 2, 29, D(2023, 2, 28)},
        {2024, 2, 29, D(2024, 2, 29)},
        {2024, 2, 31, D(2024, 2, 29)},
        {2024, 4, 31, D(2024, 4, 30)},
        {2024, 0, 15, D(2023, 12, 15)},
        {2024, 13, 1, D(2025, 1, 1)},
        {2024, -1, 10, D(2023, 11, 10)},
        {2024, 25, 31, D(2026, 1, 31)},
        {2024, 6, 0, D(2024, 6, 1)},
    }};
    for (const Case& c : cases)
        EXPECT_EQ(Text(datelib::NearestValidDate(c.Year, c.Month, c.Day)), Text(c.Expected))
            << c.Year << "-" << c.Month << "-" << c.Day;
}

TEST(DateLibrary, DateFormatIsTheShortFormatInTheProgramsForm) {
    struct Case {
        const char* ShortDateFormat;
        char Separator;
        const char* Expected;
    };
    // The order of the parts and the quoted text are kept, while day and month become two digits
    // and the year four. A month name pattern such as MMM also becomes mm.
    const std::array<Case, 7> cases = {{
        {"M/d/yyyy", '/', "mm/dd/yyyy"},
        {"MM/dd/yy", '/', "mm/dd/yyyy"},
        {"dd.MM.yyyy", '.', "dd.mm.yyyy"},
        {"d/M/yy", '.', "dd.mm.yyyy"},  // "/" stands for the date separator
        {"yyyy-MM-dd", '-', "yyyy-mm-dd"},
        {"dd-MMM-yyyy", '-', "dd-mm-yyyy"},
        {"yyyy'r.' MM.dd", '.', "yyyy'r.' mm.dd"},
    }};
    for (const Case& c : cases) {
        rtl::TFormatSettings settings;
        settings.ShortDateFormat = c.ShortDateFormat;
        settings.DateSeparator = c.Separator;
        EXPECT_EQ(datelib::DateFormat(settings), c.Expected) << c.ShortDateFormat;
    }
}

TEST(DateLibrary, AndAdjustmentDoublesEveryAmpersand) {
    EXPECT_EQ(datelib::AndAdjustment("Vacation").str(), "Vacation");
    EXPECT_EQ(datelib::AndAdjustment("R&D Leave").str(), "R&&D Leave");
    EXPECT_EQ(datelib::AndAdjustment("&&").str(), "&&&&");
    // A text at the length limit never ends in half of a pair.
    EXPECT_EQ(datelib::AndAdjustment(std::string(254, 'a') + "&").str(), std::string(254, 'a'));
    // The 253 letters and the pair make 255 characters, which just fits, and the "b" is dropped.
    // With 254 letters the pair would need 256, so it is left out whole.
    EXPECT_EQ(datelib::AndAdjustment(std::string(253, 'a') + "&b").str(), std::string(253, 'a') + "&&");
}

}  // namespace
