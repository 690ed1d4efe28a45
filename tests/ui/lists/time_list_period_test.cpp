// The periods of the time-off list's year kinds and the label beside the year.
#include "app/ui/lists/time_list_period.h"

#include <gtest/gtest.h>

#include "ui/support/ui_settings.h"

namespace holvane {
namespace {

using uitest::Iso;

rtl::TDateTime D(int year, int month, int day) {
    return rtl::EncodeDate(year, month, day);
}

// Writes both ends, so a failed comparison shows the whole period and not just one date.
std::string Text(const TBenefitYear& period) {
    return Iso(period.First) + ".." + Iso(period.Last);
}

// The user-defined year starts at a month and day held in globals, so they are saved here and put
// back after each test.
class TimeListPeriod : public ::testing::Test {
protected:
    TimeListPeriod() : month_(PrefUserMonth), day_(PrefUserDay) {}
    ~TimeListPeriod() override {
        PrefUserMonth = month_;
        PrefUserDay = day_;
    }
    // The globals must be set before ListPeriod is called. The period is returned by value, so
    // rows built one after another in the table below keep their own dates.
    TBenefitYear UserYear(int year, uint16_t month, uint16_t day) {
        PrefUserMonth = month;
        PrefUserDay = day;
        return ListPeriod(lyUserDefined, year, 0);
    }

private:
    uint16_t month_;
    uint16_t day_;
};

TEST_F(TimeListPeriod, EveryYearKindGivesItsPeriod) {
    // An anniversary year bears the number of the year it ends in, so 2008 starts in March 2007. A
    // user year from July does the same, but one starting in January keeps its number even if it
    // ends in 2009. For a starter on 29 February the year begins on 28 February in common years,
    // so 2013 ends on 27 February.
    const struct {
        const char* Name;
        TBenefitYear Period;
        const char* Expected;
    } cases[] = {
        {"calendar", ListPeriod(lyCalendar, 2008, D(1999, 3, 15)), "2008-01-01..2008-12-31"},
        {"anniversary 15 March", ListPeriod(lyAnniversary, 2008, D(1999, 3, 15)), "2007-03-15..2008-03-14"},
        {"leap-day starter, year after a leap year", ListPeriod(lyAnniversary, 2013, D(2008, 2, 29)),
         "2012-02-29..2013-02-27"},
        {"leap-day starter, leap year", ListPeriod(lyAnniversary, 2012, D(2008, 2, 29)),
         "2011-02-28..2012-02-28"},
        {"leap-day starter, common years", ListPeriod(lyAnniversary, 2011, D(2008, 2, 29)),
         "2010-02-28..2011-02-27"},
        {"user year from January", UserYear(2008, 1, 1), "2008-01-01..2008-12-31"},
        {"user year from July", UserYear(2008, 7, 1), "2007-07-01..2008-06-30"},
        {"user year from 15 January", UserYear(2008, 1, 15), "2008-01-15..2009-01-14"},
    };
    for (const auto& each : cases) EXPECT_EQ(Text(each.Period), each.Expected) << each.Name;
}

TEST_F(TimeListPeriod, ConsecutiveAnniversaryYearsMeetWithoutGapOrOverlap) {
    // Dates count in days, so adding 1 to the last day gives the next. The span includes the leap
    // years 2012, 2016 and 2020, where the 29 February start changes its day.
    for (const rtl::TDateTime start : {D(2008, 2, 29), D(2001, 3, 15), D(2000, 12, 31)})
        for (int year = 2009; year <= 2021; ++year)
            EXPECT_EQ(ListPeriod(lyAnniversary, year, start).First,
                      ListPeriod(lyAnniversary, year - 1, start).Last + 1)
                << Iso(start) << " " << year;
}

TEST_F(TimeListPeriod, ThePeriodIsCutToTheEmployment) {
    // An end date of 0 stands for employment that has not ended. The period is only ever
    // shortened: an end on 30 September 2009 leaves 2008 whole.
    const TBenefitYear year = ListPeriod(lyCalendar, 2008, 0);
    EXPECT_EQ(Text(EmployedPart(lyCalendar, year, D(2008, 6, 10), 0)), "2008-06-10..2008-12-31");
    EXPECT_EQ(Text(EmployedPart(lyCalendar, year, D(2001, 1, 1), D(2008, 9, 30))), "2008-01-01..2008-09-30");
    EXPECT_EQ(Text(EmployedPart(lyCalendar, year, D(2001, 1, 1), D(2009, 9, 30))), "2008-01-01..2008-12-31");
}

TEST_F(TimeListPeriod, TheLabelShowsTheFirstAndLastMonth) {
    const uitest::ScopedUiSettings settings;
    // The year is shown with the first month only, so "Jul 2007 - Jun" runs into June 2008.
    EXPECT_EQ(PeriodLabel(lyCalendar, ListPeriod(lyCalendar, 2008, 0), "2008"), "Jan 2008 - Dec");
    EXPECT_EQ(PeriodLabel(lyAnniversary, ListPeriod(lyAnniversary, 2008, D(1999, 3, 15)), "2008"),
              "Mar 2007 - Mar");
    EXPECT_EQ(PeriodLabel(lyUserDefined, UserYear(2008, 7, 1), "2008"), "Jul 2007 - Jun");
}

}  // namespace
}  // namespace holvane
