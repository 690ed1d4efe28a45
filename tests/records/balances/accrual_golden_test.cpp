// The hours available on tiny fixtures, one employee a case, with the values
// worked out by hand in the comments. A month of a 120-hour band earns 10.
#include <gtest/gtest.h>

#include <functional>

#include "app/records/balances/accrual_errors.h"
#include "app/records/balances/reason_balance.h"
#include "app/ui/application_globals.h"
#include "records/support/accrual_data.h"

namespace holvane::recordstest {
namespace {

// Started 1 June 2005 under a calendar year, one band of 120 hours a year
// carrying 40; 100 hours taken in 2006 and 16 in February 2007.
TAccrualCase WorkedExample() {
    TAccrualCase data;
    data.Start = D(2005, 6, 1);
    data.Taken = {{D(2006, 3, 10), 60}, {D(2006, 8, 10), 40}, {D(2007, 2, 12), 16}};
    return data;
}

TAccrualCase StartedOn(rtl::TDateTime start, std::function<void(TAccrualCase&)> change = {}) {
    TAccrualCase data;
    data.Start = start;
    if (change) change(data);
    return data;
}

struct TGolden {
    const char* name;
    TAccrualCase data;
    rtl::TDateTime asOf;
    bool periodEnd;
    float available;
    float carried;
};

class AccrualGoldenTest : public AccrualTest {
protected:
    void Expect(const std::vector<TGolden>& cases) {
        int32_t key = 100;
        for (const TGolden& golden : cases) AddCase(++key, golden.data);
        key = 100;
        for (const TGolden& golden : cases) {
            ++key;
            auto employee = Prepared(key);
            employee->CarriedOverHours = -1;
            EXPECT_FLOAT_EQ(employee->CalcAvailableHours(key, golden.periodEnd, golden.asOf),
                            golden.available)
                << golden.name;
            EXPECT_FLOAT_EQ(employee->CarriedOverHours, golden.carried) << golden.name;
        }
    }
};

TEST_F(AccrualGoldenTest, TheWorkedExampleAsTheMainWindowAndTheReportsSeeIt) {
    AddCase(101, WorkedExample());
    auto employee = Prepared(101);
    // 2005: 7 months = 70, closed to 40; 2006: 40 + 120 - 100 = 60, closed
    // to 40; 2007 to the cut-off 1 April: 40 + 30 = 70; taken 16: 54 left.
    const TReasonBalance window = ComputeReasonBalance(*employee, {101, D(2007, 3, 15), false, false});
    EXPECT_EQ(window.YearType, "Cal");
    EXPECT_EQ(window.Year.First, D(2007, 1, 1));
    EXPECT_EQ(window.Year.Last, D(2007, 12, 31));
    EXPECT_FLOAT_EQ(window.Available, 70);
    EXPECT_FLOAT_EQ(window.CarriedOver, 40);
    EXPECT_FLOAT_EQ(window.Earned, 30);
    EXPECT_FLOAT_EQ(window.Used, 16);
    EXPECT_FLOAT_EQ(window.Remaining, 54);
    EXPECT_EQ(window.Problem, TBalanceProblem::None);
    // Complete periods only: the cut-off is 2 March, January and February
    // count: 40 + 20 = 60; 60 - 16 = 44.
    const TReasonBalance report = ComputeReasonBalance(*employee, {101, D(2007, 3, 15), true, true});
    EXPECT_FLOAT_EQ(report.Available, 60);
    EXPECT_FLOAT_EQ(report.CarriedOver, 40);
    EXPECT_FLOAT_EQ(report.Earned, 20);
    EXPECT_FLOAT_EQ(report.Used, 16);
    EXPECT_FLOAT_EQ(report.Remaining, 44);
}

TEST_F(AccrualGoldenTest, StartsEndsAndCutOffs) {
    Expect({
        // Before the accrual start, and on the start date: nothing.
        {"before the accrual start",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.AccrualStart = TDatedHours{D(2007, 3, 1), 10};
                   }),
         D(2007, 2, 15), false, 0, 0},
        {"on the start date", StartedOn(D(2005, 6, 1)), D(2005, 6, 1), false, 0, 0},
        // Employment ends on the accrual date: the start's hours.
        {"ended on the accrual date",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.End = D(2007, 3, 1);
                       c.AccrualStart = TDatedHours{D(2007, 3, 1), 12};
                   }),
         D(2007, 3, 15), false, 12, 0},
        // Not eligible: the start's hours in its calendar year.
        {"not eligible, the start's year",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.Eligible = false;
                       c.AccrualStart = TDatedHours{D(2007, 2, 1), 8};
                   }),
         D(2007, 3, 15), false, 8, 0},
        // A reason without policies: the start's hours in its year, then 0.
        {"no policies, the start's year",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.PolicyFlag = false;
                       c.AccrualStart = TDatedHours{D(2007, 2, 1), 8};
                   }),
         D(2007, 3, 15), false, 8, 0},
        {"no policies, a later year",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.PolicyFlag = false;
                       c.AccrualStart = TDatedHours{D(2007, 2, 1), 8};
                   }),
         D(2008, 3, 15), false, 0, 0},
        // Neither his own policy nor a default, or one without bands: as
        // without policies.
        {"no policy nor default",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.HasPolicy = false;
                       c.AccrualStart = TDatedHours{D(2007, 2, 1), 8};
                   }),
         D(2007, 3, 15), false, 8, 0},
        {"a policy without bands",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.Bands.clear();
                       c.AccrualStart = TDatedHours{D(2007, 2, 1), 8};
                   }),
         D(2008, 3, 15), false, 0, 0},
        // The whole year at once: 2005 and 2006 close to 40 each, 2007
        // earns its 120 up to 1 January 2008, which stays open.
        {"the whole year at once",
         [] {
             TAccrualCase c = WorkedExample();
             c.ValidateCode = "Y";
             return c;
         }(),
         D(2007, 3, 15), false, 160, 40},
        // The period holding the 15th counts; with PeriodEnd only complete
        // ones: 2005 closes to 40, then 3 or 2 months of 2006.
        {"the 15th, the month counts", StartedOn(D(2005, 6, 1)), D(2006, 3, 15), false, 70, 40},
        {"the 15th, complete months only", StartedOn(D(2005, 6, 1)), D(2006, 3, 15), true, 60, 40},
        {"the month's last day, complete", StartedOn(D(2005, 6, 1)), D(2006, 3, 31), true, 70, 40},
        // An accrual start on a year's first day was carried into it.
        {"accrual start on 1 January",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.AccrualStart = TDatedHours{D(2007, 1, 1), 25};
                   }),
         D(2007, 3, 15), false, 55, 25},
    });
}

TEST_F(AccrualGoldenTest, CapsAndCarryOver) {
    const TBandRow capped{0, 999, 120, 40, 40};
    Expect({
        // 12 months would earn 120; the balance stops at 40.
        {"cap 40 stops at 40", StartedOn(D(2006, 1, 1), [&](TAccrualCase& c) { c.Bands = {capped}; }),
         D(2006, 12, 15), false, 40, 0},
        // Capped at 40 by June; the 8 hours taken in June make room for 8
        // more: 48 earned, 40 left.
        {"8 hours taken earn 8 more",
         StartedOn(D(2006, 1, 1),
                   [&](TAccrualCase& c) {
                       c.Bands = {capped};
                       c.Taken = {{D(2006, 6, 10), 8}};
                   }),
         D(2006, 12, 15), false, 48, 0},
        // 2005 closes with nothing passing; 2006 earns 3 months.
        {"carry 0 resets",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.Bands = {{0, 999, 120, 0, 0}};
                   }),
         D(2006, 3, 15), false, 30, 0},
        // 70 earned, 90 taken: -20 passes unchanged; +30 in 2006.
        {"a negative balance carries",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.Taken = {{D(2005, 12, 10), 90}};
                   }),
         D(2006, 3, 15), false, 10, -20},
        // Kept as it always was: a capped band's pieces group the hours
        // taken between both ends included, so the 8 hours of 15 April, the
        // band boundary, are grouped with 1 February to 15 April, 1 to 15
        // April and 15 April to 1 May. 15 to 31 January: 16/30 of a month;
        // by 1 April capped at 20; 1 to 15 April earns 14/30 in the room
        // the 8 hours make (24.67); the new band's first piece counts them
        // as not yet taken and caps back to 20; May and June fill the room
        // of 8 again: 28.
        {"a boundary entry in three pieces",
         StartedOn(D(2006, 1, 15),
                   [](TAccrualCase& c) {
                       c.Bands = {{0, 3, 120, 40, 20}, {3, 999, 120, 40, 20}};
                       c.Taken = {{D(2006, 4, 15), 8}};
                   }),
         D(2006, 6, 15), false, 28, 0},
    });
}

TEST_F(AccrualGoldenTest, BandsAndPeriodDays) {
    // 10 hours a month for five years, then 20; carry-over never binds.
    const std::vector<TBandRow> fiveYears = {{0, 60, 120, 1000, 0}, {60, 999, 240, 1000, 0}};
    const auto banded = [&](const char* code, const char* rate) {
        return StartedOn(D(2001, 7, 1), [&, code, rate](TAccrualCase& c) {
            c.Bands = fiveYears;
            c.AccrualCode = code;
            c.RateIncrease = rate;
        });
    };
    Expect({
        // 1 July 2001 to 1 January 2006: 54 months = 540. With "B" the
        // higher rate counts from 1 January 2006: 540 + 8 x 20 = 700;
        // without from 1 July 2006: 540 + 6 x 10 + 2 x 20 = 640.
        {"B, from 1 January", banded("C", "B"), D(2006, 8, 15), false, 700, 540},
        {"without B, from 1 July", banded("C", "N"), D(2006, 8, 15), false, 640, 540},
        {"without B, before 1 July", banded("C", "N"), D(2006, 3, 15), false, 570, 540},
        // Anniversary years from 1 July: 60 months = 600 carried, then
        // 2 months at 20 whether "B" or not.
        {"anniversary ignores B", banded("A", "B"), D(2006, 8, 15), false, 640, 600},
        // Periods from the 31st fall on the last day of shorter months:
        // 31 January, 28 February, 31 March, 30 April.
        {"period day 31, cut-off 30 April",
         StartedOn(D(2005, 1, 31), [](TAccrualCase& c) { c.AccrualCode = "A"; }), D(2005, 4, 15), false, 30,
         0},
        {"period day 31, complete periods",
         StartedOn(D(2005, 1, 31), [](TAccrualCase& c) { c.AccrualCode = "A"; }), D(2005, 4, 15), true, 20,
         0},
        {"period day 31, on 30 April",
         StartedOn(D(2005, 1, 31), [](TAccrualCase& c) { c.AccrualCode = "A"; }), D(2005, 4, 30), false, 40,
         0},
        // A 29 February start: the year closes on 28 February 2005 with the
        // 4 hours of 27 February deducted (120 - 4 carried), and the 8 hours
        // of 28 February belong to the new year; one month more: 126.
        {"29 February start",
         StartedOn(D(2004, 2, 29),
                   [](TAccrualCase& c) {
                       c.AccrualCode = "A";
                       c.Bands = {{0, 999, 120, 200, 0}};
                       c.Taken = {{D(2005, 2, 27), 4}, {D(2005, 2, 28), 8}};
                   }),
         D(2005, 2, 28), false, 126, 116},
        // The year from 28 February 2007 ends the day before 29 February
        // 2008, so the 8 hours of 28 February 2008 are deducted when it
        // closes: 4 years x 120 - 8 = 472 carried, one month more: 482.
        {"29 February start, the leap year's eve",
         StartedOn(D(2004, 2, 29),
                   [](TAccrualCase& c) {
                       c.AccrualCode = "A";
                       c.Bands = {{0, 999, 120, 1000, 0}};
                       c.Taken = {{D(2008, 2, 28), 8}};
                   }),
         D(2008, 3, 1), false, 482, 472},
    });
}

TEST_F(AccrualGoldenTest, FractionsOfAMonth) {
    Expect({
        // Anniversary periods, complete ones only: 1 January to 11 March is
        // 2 months and 10 days; the 10 days are dropped.
        {"2 months 10 days", StartedOn(D(2006, 1, 1), [](TAccrualCase& c) { c.AccrualCode = "A"; }),
         D(2006, 3, 10), true, 20, 0},
        // Employment ends 10 February 2008: January, then 1 to 10 February
        // is 10 of February's 29 days.
        {"10 days of a leap February",
         StartedOn(D(2008, 1, 1), [](TAccrualCase& c) { c.End = D(2008, 2, 10); }), D(2008, 3, 15), false,
         static_cast<float>(10 + 10.0L / 29 * 10), 0},
        // Capped: 20 February to 1 March is (31 - 20) / 30 of a month,
        // February's 28 days notwithstanding; then March.
        {"capped, 20th to 1st",
         StartedOn(D(2006, 2, 20),
                   [](TAccrualCase& c) {
                       c.Bands = {{0, 999, 120, 40, 1000}};
                   }),
         D(2006, 3, 15), false, static_cast<float>(static_cast<float>(10 * 11.0L / 30) + 10.0L), 0},
    });
}

TEST_F(AccrualGoldenTest, EndOfEmployment) {
    const auto leaver = [] {
        TAccrualCase c = WorkedExample();
        c.End = D(2007, 3, 10);
        return c;
    };
    Expect({
        // 2007 earns January and February (40 + 20), then 1 to 10 March:
        // 10/31 of a month. Asked inside the year, nothing is deducted.
        {"ended 10 March, same year", leaver(), D(2007, 3, 15), false, static_cast<float>(60 + 100.0L / 31),
         40},
        // Asked after the year closed: its 16 hours taken come off, and
        // what is left was carried.
        {"ended 10 March, year closed", leaver(), D(2008, 3, 15), false,
         static_cast<float>(static_cast<float>(60 + 100.0L / 31) - 16.0L),
         static_cast<float>(60 + 100.0L / 31 - 16)},
    });
}

TEST_F(AccrualGoldenTest, TheReasonsWhyNothingCanBeComputed) {
    struct TRefusal {
        const char* name;
        TAccrualCase data;
        rtl::TDateTime asOf;
        TBalanceProblem problem;
        std::string message;
    };
    const std::vector<TRefusal> cases = {
        {"not eligible, a later year",
         StartedOn(D(2005, 6, 1),
                   [](TAccrualCase& c) {
                       c.Eligible = false;
                       c.AccrualStart = TDatedHours{D(2007, 2, 1), 8};
                   }),
         D(2008, 1, 15), TBalanceProblem::NotEligible,
         "This employee is not eligible to earn LEAVE102 hours."},
        {"not eligible, no accrual start",
         StartedOn(D(2005, 6, 1), [](TAccrualCase& c) { c.Eligible = false; }), D(2007, 1, 15),
         TBalanceProblem::NotEligible, "This employee is not eligible to earn LEAVE103 hours."},
        {"no policies, no accrual start",
         StartedOn(D(2005, 6, 1), [](TAccrualCase& c) { c.PolicyFlag = false; }), D(2007, 1, 15),
         TBalanceProblem::NoAccrual, ""},
    };
    int32_t key = 101;
    for (const TRefusal& refusal : cases) AddCase(++key, refusal.data);
    key = 101;
    for (const TRefusal& refusal : cases) {
        auto employee = Prepared(++key);
        const TReasonBalance balance = ComputeReasonBalance(*employee, {key, refusal.asOf, false, false});
        EXPECT_EQ(balance.Problem, refusal.problem) << refusal.name;
        EXPECT_EQ(balance.Message, refusal.message) << refusal.name;
        EXPECT_EQ(balance.Available, 0) << refusal.name;
    }
    // A reason that is gone, eligible or not.
    AddCase(101, StartedOn(D(2005, 6, 1)));
    auto employee = Prepared(101);
    EXPECT_THROW(
        {
            try {
                employee->CalcAvailableHours(999, false, D(2007, 1, 15));
            } catch (const ENoReasonRecError& error) {
                EXPECT_STREQ(error.what(), "No record found for , ReasonID: 999");
                throw;
            }
        },
        ENoReasonRecError);
}

TEST_F(AccrualGoldenTest, TheHoursTakenAndTheKindOfYear) {
    PrefUserMonth = 7;
    PrefUserDay = 1;
    AddCase(101, WorkedExample());
    AddCase(102, StartedOn(D(2005, 6, 1), [](TAccrualCase& c) { c.AccrualCode = "A"; }));
    AddCase(103, StartedOn(D(2005, 6, 1), [](TAccrualCase& c) { c.AccrualCode = "U"; }));
    AddCase(104, StartedOn(D(2005, 6, 1), [](TAccrualCase& c) {
                c.Eligible = false;
                c.AccrualCode = "U";
            }));
    AddCase(105, StartedOn(D(2005, 6, 1), [](TAccrualCase& c) { c.HasPolicy = false; }));
    const std::vector<std::pair<int32_t, std::string>> kinds = {
        {101, "Cal"}, {102, "Anniv"}, {103, "User"}, {104, "Cal"}, {105, "Cal"}};
    for (const auto& [key, kind] : kinds) EXPECT_EQ(Prepared(key)->GetBenefitYearType(key), kind) << key;

    // Globals inside his employment count; one he opted out of and one
    // before his start do not.
    AddEntry(0, 101, D(2007, 2, 13), 8);
    AddEntry(0, 101, D(2007, 2, 14), 8);
    AddEntry(-101, 101, D(2007, 2, 14), 8);
    AddEntry(0, 101, D(2005, 5, 31), 8);
    auto employee = Prepared(101);
    EXPECT_FLOAT_EQ(employee->GetTotalHours(101, D(2007, 1, 1), D(2007, 12, 31)), 24);
    EXPECT_FLOAT_EQ(employee->GetTotalHours(101, D(2000, 1, 1), D(2007, 12, 31)), 124);
    EXPECT_FLOAT_EQ(employee->GetTotalHours(101, D(2007, 2, 12), D(2007, 2, 12)), 16);
    EXPECT_EQ(employee->GetTotalHours(101, D(2007, 2, 13), D(2007, 2, 12)), 0);
}

}  // namespace
}  // namespace holvane::recordstest
