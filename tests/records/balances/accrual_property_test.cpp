// Seeded properties of the accrual: an employee's results do not depend on
// anybody else's entries, and a walk from the start arrives where a walk
// restarted at a benefit-year boundary, with the hours carried there as its
// accrual start, arrives.
#include <gtest/gtest.h>

#include <random>

#include "app/records/balances/accrual_calendar.h"
#include "app/records/balances/reason_balance.h"
#include "app/ui/application_globals.h"
#include "records/support/accrual_data.h"

namespace holvane::recordstest {
namespace {

// Draws random accrual cases from fixed seeds and checks the balances worked out for them against
// a second calculation, not against written figures. RandomCase builds the policy and the entries,
// AddCase stores them under a key, and Prepared loads an employee who is then asked for hours at
// random dates. The first test asks before and after other employees' entries are added; the
// second compares a walk from the start with one restarted at a year boundary. The generator is
// shared by the draws and seeded at the top of a round, so adding or moving a draw changes the
// cases that follow.
class AccrualPropertyTest : public AccrualTest {
protected:
    void SetUp() override {
        AccrualTest::SetUp();
        // Years of the user's own kind begin mid-month here, so such a boundary falls neither on
        // the first of a month nor on 1 January.
        PrefUserMonth = 7;
        PrefUserDay = 15;
    }

    int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // Both ends can be drawn: for 2004 alone the offset runs from 0 to 365, the year having a leap
    // day.
    rtl::TDateTime DayIn(int firstYear, int lastYear) {
        return D(firstYear, 1, 1) + Pick(0, static_cast<int>(D(lastYear, 12, 31) - D(firstYear, 1, 1)));
    }

    // Any code, one to three bands of random lengths, some capped, entries
    // over five years.
    TAccrualCase RandomCase() {
        TAccrualCase c;
        c.Start = DayIn(2004, 2004);
        c.AccrualCode = std::string(1, "CAU"[Pick(0, 2)]);
        c.RateIncrease = Pick(0, 1) == 0 ? "B" : "N";
        c.ValidateCode = Pick(0, 4) == 0 ? "Y" : "N";
        c.Bands.clear();
        int16_t startMonths = 0;
        // The bands join without a gap, since one starts at the month where the last ended, and
        // the final one runs to 999. Three bands with draws of 10 and 20 become 0 to 10, 10 to 30
        // and 30 to 999.
        for (int band = Pick(1, 3); band > 0; --band) {
            const int16_t endMonths =
                band == 1 ? int16_t{999} : static_cast<int16_t>(startMonths + Pick(2, 30));
            c.Bands.push_back({startMonths, endMonths, double(Pick(6, 24) * 10), double(Pick(0, 8) * 10),
                               Pick(0, 2) == 0 ? double(Pick(3, 15) * 10) : 0.0});
            startMonths = endMonths;
        }
        for (int entry = Pick(5, 25); entry > 0; --entry)
            c.Taken.push_back({DayIn(2004, 2009), double(Pick(1, 16))});
        return c;
    }

    std::vector<rtl::TDateTime> AskedDates(int count) {
        std::vector<rtl::TDateTime> dates;
        for (int date = 0; date < count; ++date) dates.push_back(DayIn(2005, 2009));
        return dates;
    }

    // Available, carried, used and remaining, as the report asks, then as
    // the main window asks.
    std::vector<float> Results(int32_t key, const std::vector<rtl::TDateTime>& dates) {
        // The employee is prepared anew per call, so entries added since the last call count. Four
        // dates give 40 numbers: five results for two ways of asking.
        auto employee = Prepared(key);
        std::vector<float> results;
        for (const rtl::TDateTime date : dates)
            for (const bool periodEnd : {true, false}) {
                const TReasonBalance balance =
                    ComputeReasonBalance(*employee, {key, date, periodEnd, periodEnd});
                results.insert(results.end(), {balance.Available, balance.CarriedOver, balance.Used,
                                               balance.Remaining, static_cast<float>(balance.Problem)});
            }
        return results;
    }

    std::mt19937 random_;
};

TEST_F(AccrualPropertyTest, OtherEmployeesEntriesAndOptOutsChangeNothing) {
    for (const unsigned seed : {1u, 2u, 3u, 4u}) {
        random_.seed(seed);
        // Employee and reason share the number, and seeds 1 to 4 use 101 to 104, so the rounds do
        // not meet in the tables they share.
        const int32_t key = static_cast<int32_t>(100 + seed);
        TAccrualCase data = RandomCase();
        AddCase(key, data);
        // Globals of his reason, some of them his own opt-outs.
        std::vector<rtl::TDateTime> globals;
        for (int global = 0; global < 6; ++global) {
            globals.push_back(DayIn(2004, 2009));
            AddEntry(0, key, globals.back(), 8);
            // Globals 0 and 3 are opted out of, under the negated employee key.
            if (global % 3 == 0) AddEntry(-key, key, globals.back(), 8);
        }
        const std::vector<rtl::TDateTime> dates = AskedDates(4);
        const std::vector<float> before = Results(key, dates);

        const int32_t other = key + 50;
        // The other employee, 151 for seed 1, opts out of all six globals, which must still count
        // for the first one as before.
        for (const rtl::TDateTime global : globals) AddEntry(-other, key, global, 8);
        for (int entry = 0; entry < 10; ++entry) AddEntry(other, key, DayIn(2004, 2009), Pick(1, 16));
        EXPECT_EQ(Results(key, dates), before) << "seed " << seed;
    }
}

TEST_F(AccrualPropertyTest, AWalkRestartedAtAYearBoundaryWithTheCarriedHoursArrivesAlike) {
    for (const unsigned seed : {11u, 12u, 13u, 14u}) {
        random_.seed(seed);
        // Seeds stand ten keys apart, 210 and 220 for the first two, which leaves room for a
        // restarted employee per boundary.
        const int32_t key = static_cast<int32_t>(100 + 10 * seed);
        TAccrualCase data = RandomCase();
        AddCase(key, data);
        const TAccrualCalendar calendar(data.AccrualCode, data.Start);
        int32_t restarted = key;
        for (rtl::TDateTime boundary = calendar.YearStartAfter(data.Start); boundary < D(2009, 1, 1);
             boundary = calendar.YearStartAfter(boundary)) {
            auto whole = Prepared(key);
            // Called for its side effect: it leaves the hours carried into the year in
            // CarriedOverHours, read below.
            whole->CalcAvailableHours(key, false, boundary);
            TAccrualCase restart = data;
            // The copy keeps the entries dated before the boundary. The carried hours already
            // reflect them, so the restarted walk must not take them off again.
            restart.AccrualStart = TDatedHours{boundary, whole->CarriedOverHours};
            AddCase(++restarted, restart);
            for (const bool periodEnd : {false, true}) {
                // Up to 400 days on, so the walk may also cross the next boundary.
                const rtl::TDateTime asOf = boundary + Pick(0, 400);
                const float expected = Prepared(key)->CalcAvailableHours(key, periodEnd, asOf);
                EXPECT_FLOAT_EQ(Prepared(restarted)->CalcAvailableHours(restarted, periodEnd, asOf), expected)
                    << "seed " << seed << " code " << data.AccrualCode << " boundary " << boundary
                    << " as of " << asOf;
            }
        }
    }
}

}  // namespace
}  // namespace holvane::recordstest
