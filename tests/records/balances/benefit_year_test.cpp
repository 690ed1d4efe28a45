// The benefit year holding a date, as every caller bounds it: the kinds of
// year, a 29 February start, employment beginning or ending inside, and
// years that meet without a gap or an overlap.
#include "app/records/balances/benefit_year.h"

#include <gtest/gtest.h>

#include "app/ui/application_globals.h"

namespace holvane {
namespace {

// Checks the first and last day of the benefit year around a date, first through
// EmployeeBenefitYear, which also takes the employment dates, then through BenefitYearHolding and
// BenefitYearStartAfter, which work from a month and day alone. The user's kind of year reads its
// start from the global preferences, so the fixture sets them to 1 July before a test and zeroes
// them after it.
rtl::TDateTime D(int y, int m, int d) {
    return rtl::EncodeDate(y, m, d);
}

class BenefitYearTest : public ::testing::Test {
protected:
    void SetUp() override {
        PrefUserMonth = 7;
        PrefUserDay = 1;
    }
    void TearDown() override {
        PrefUserMonth = 0;
        PrefUserDay = 0;
    }
};

TEST_F(BenefitYearTest, TheYearHoldingADateByKindAndEmployment) {
    struct Case {
        const char* name;
        std::string type;
        rtl::TDateTime asOf, start, end;
        rtl::TDateTime first, last;
    };
    // An end of 0 means employment goes on. A start or end inside the year cuts it short, even
    // when the date asked about lies past the end: 15 March 2007 with an end of 10 March gives a
    // year closing on the 10th. A 29 February start falls on the 28th in common years, so the year
    // from 29 February 2024 closes on 27 February 2025.
    const Case cases[] = {
        {"calendar", "Cal", D(2007, 3, 15), D(2005, 6, 1), 0, D(2007, 1, 1), D(2007, 12, 31)},
        {"unknown kind is calendar", "", D(2007, 3, 15), D(2005, 6, 1), 0, D(2007, 1, 1), D(2007, 12, 31)},
        {"calendar, started inside", "Cal", D(2005, 8, 1), D(2005, 6, 1), 0, D(2005, 6, 1), D(2005, 12, 31)},
        {"calendar, ended inside", "Cal", D(2007, 3, 15), D(2005, 6, 1), D(2007, 3, 10), D(2007, 1, 1),
         D(2007, 3, 10)},
        {"anniversary, before this year's", "Anniv", D(2007, 3, 15), D(2005, 6, 1), 0, D(2006, 6, 1),
         D(2007, 5, 31)},
        {"anniversary, on it", "Anniv", D(2007, 6, 1), D(2005, 6, 1), 0, D(2007, 6, 1), D(2008, 5, 31)},
        {"29 February, in a common year", "Anniv", D(2023, 3, 1), D(2020, 2, 29), 0, D(2023, 2, 28),
         D(2024, 2, 28)},
        {"29 February, its leap day", "Anniv", D(2024, 2, 29), D(2020, 2, 29), 0, D(2024, 2, 29),
         D(2025, 2, 27)},
        {"29 February, the day before", "Anniv", D(2024, 2, 28), D(2020, 2, 29), 0, D(2023, 2, 28),
         D(2024, 2, 28)},
        {"user year from 1 July", "User", D(2024, 3, 15), D(2010, 1, 4), 0, D(2023, 7, 1), D(2024, 6, 30)},
    };
    for (const Case& c : cases) {
        const TBenefitYear year = EmployeeBenefitYear(c.type, c.asOf, c.start, c.end);
        EXPECT_EQ(year.First, c.first) << c.name;
        EXPECT_EQ(year.Last, c.last) << c.name;
    }
}

TEST_F(BenefitYearTest, ConsecutiveYearsMeetWithNoDayLeftOutOrCountedTwice) {
    const TYearAnchor anchors[] = {{1, 1}, {2, 29}, {1, 31}, {12, 31}, {0, 0}, {7, 1}};
    for (const TYearAnchor anchor : anchors) {
        TBenefitYear previous = BenefitYearHolding(anchor, D(2019, 6, 1));
        // Seven years of single days take in the leap days of 2020 and 2024.
        for (rtl::TDateTime day = D(2019, 6, 1); day <= D(2026, 6, 1); day += 1) {
            const TBenefitYear year = BenefitYearHolding(anchor, day);
            ASSERT_LE(year.First, day);
            ASSERT_GE(year.Last, day);
            // A later first day than yesterday's means a new year has begun. For the 29 February
            // anchor the year from 28 February 2019 closes on 28 February 2020, and the next must
            // open on the 29th.
            if (year.First != previous.First) {
                ASSERT_EQ(year.First, previous.Last + 1) << anchor.Month << "/" << anchor.Day;
                EXPECT_EQ(BenefitYearStartAfter(anchor, previous.First), year.First);
            }
            previous = year;
        }
    }
}

}  // namespace
}  // namespace holvane
