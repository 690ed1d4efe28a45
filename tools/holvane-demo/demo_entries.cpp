// The time off itself: the organisation's holidays as global entries, a few
// employees' opt-outs from them, and every employee's own entries from two
// years before today to a few weeks after it.
#include <cmath>
#include <set>
#include <tuple>

#include "demo_rows.h"

namespace holvane::demo {

namespace {

constexpr int32_t kDaysBack = 730;
constexpr int32_t kDaysAhead = 21;
constexpr double kFullDay = 8.0;
// DayOfWeek counts from Sunday as 1 to Saturday as 7.
constexpr int32_t kSunday = 1;
constexpr int32_t kMonday = 2;
constexpr int32_t kThursday = 5;
constexpr int32_t kSaturday = 7;

bool IsWeekend(rtl::TDateTime day) {
    const int32_t weekday = rtl::DayOfWeek(day);
    return weekday == kSunday || weekday == kSaturday;
}

// The Nth (1-based) weekday of a month; N = 0 for its last one.
rtl::TDateTime NthWeekday(int32_t year, int32_t month, int32_t weekday, int32_t n) {
    if (n == 0) {
        rtl::TDateTime day = rtl::EncodeDate(year, month, rtl::DaysInMonth(year, month));
        while (rtl::DayOfWeek(day) != weekday) --day;
        return day;
    }
    rtl::TDateTime day = rtl::EncodeDate(year, month, 1);
    while (rtl::DayOfWeek(day) != weekday) ++day;
    // The first match falls on day 1 to 7, so n up to 4 stays within the month: a first Thursday
    // on the 5th gives the 26th for n = 4.
    return day + 7 * (n - 1);
}

// A holiday on a weekend is taken on the nearest weekday.
rtl::TDateTime Observed(rtl::TDateTime day) {
    if (rtl::DayOfWeek(day) == kSaturday) return day - 1;
    if (rtl::DayOfWeek(day) == kSunday) return day + 1;
    return day;
}

std::vector<rtl::TDateTime> HolidaysOf(int32_t year) {
    // A 1 January on a Saturday is observed on 31 December of the year before, so a result can lie
    // outside the year asked for.
    return {Observed(rtl::EncodeDate(year, 1, 1)), NthWeekday(year, 5, kMonday, 0),
            Observed(rtl::EncodeDate(year, 7, 4)), NthWeekday(year, 9, kMonday, 1),
            NthWeekday(year, 11, kThursday, 4),    Observed(rtl::EncodeDate(year, 12, 25))};
}

struct TEntryKey {
    int32_t EmpID;
    rtl::TDateTime Day;
    bool operator<(const TEntryKey& other) const {
        return std::tie(EmpID, Day) < std::tie(other.EmpID, other.Day);
    }
};

// How often each reason is taken in a year, and for how many days at most.
struct TTimeOffHabit {
    int32_t ReasonID;
    int32_t TimesPerYear;
    int32_t LongestDays;
    const char* Comment;
};

// Order matters: earlier habits claim their days first, and a later one gets no entry on a day
// already claimed.
constexpr TTimeOffHabit kHabits[] = {
    {drVacation, 4, 5, "Family trip"},
    {drSick, 3, 2, "Doctor's note on file"},
    {drPersonal, 2, 1, nullptr},
};

}  // namespace

void AddEntries(TDemoRows& rows, TDemoRandom& random, const std::vector<TDemoEmployee>& employees,
                rtl::TDateTime today) {
    // Whole days are needed because holidays are looked up by exact value; a time of day left in
    // would make every lookup miss.
    const rtl::TDateTime first = std::floor(today) - kDaysBack;
    const rtl::TDateTime last = std::floor(today) + kDaysAhead;
    std::set<rtl::TDateTime> holidays;
    for (int32_t year = rtl::DecodeDate(first).Year; year <= rtl::DecodeDate(last).Year; ++year)
        for (const rtl::TDateTime day : HolidaysOf(year))
            if (day >= first && day <= last) holidays.insert(day);
    for (const rtl::TDateTime day : holidays)
        rows["Holvane"].push_back({{"EmpID", 0},
                                   {"WeekDate", DateValue(day)},
                                   {"ReasonID", drHoliday},
                                   {"Hours", kFullDay},
                                   {"RecType", "G"}});
    // A few current employees work on one holiday each.
    std::set<TEntryKey> optOuts;
    // Counts distinct pairs, so a repeated draw is simply drawn again. The window of about two
    // years keeps the set of holidays from being empty, which the draw of an index relies on.
    while (optOuts.size() < 4) {
        // Yields 2 up to the number of current employees, so employee 1 never opts out.
        const int32_t empID = 2 + random.Below(kEmployeeCount - kFormerEmployees - 1);
        auto day = holidays.begin();
        std::advance(day, random.Below(static_cast<int32_t>(holidays.size())));
        if (!optOuts.insert({empID, *day}).second) continue;
        // An opt-out carries the negated employee number and type D, while the holiday itself
        // stands under employee 0 with type G.
        rows["Holvane"].push_back({{"EmpID", -empID},
                                   {"WeekDate", DateValue(*day)},
                                   {"ReasonID", drHoliday},
                                   {"Hours", kFullDay},
                                   {"RecType", "D"}});
    }

    // Shared by all habits, this keeps each employee to one entry a day.
    std::set<TEntryKey> taken;
    for (const TDemoEmployee& employee : employees) {
        const rtl::TDateTime from = std::max(first, employee.StartDate);
        const rtl::TDateTime to = employee.EndDate == 0 ? last : std::min(last, employee.EndDate);
        // Skips employees with no time inside the window, and keeps the range of the day draw
        // below positive.
        if (to <= from) continue;
        const double years = (to - from) / 365.25;
        for (const TTimeOffHabit& habit : kHabits) {
            // Scales the habit to the time employed: the full window of 751 days is about 2.06
            // years, giving 8 vacations, 6 sick spells and 4 personal days.
            const auto times = static_cast<int32_t>(std::lround(habit.TimesPerYear * years));
            for (int32_t time = 0; time < times; ++time) {
                rtl::TDateTime day = from + random.Below(static_cast<int32_t>(to - from));
                const int32_t days = 1 + random.Below(habit.LongestDays);
                // Only a habit of single days can be halved, so of the three only personal time
                // gets 4-hour entries.
                const bool halfDay = habit.LongestDays == 1 && random.Chance(30);
                const bool commented = habit.Comment != nullptr && random.Chance(25);
                // The length counts working days, not calendar days: three days from a Friday
                // become Friday, Monday and Tuesday, and a holiday on that Monday moves them to
                // Friday, Tuesday and Wednesday. A run that reaches the end of the employee's span
                // is cut short.
                for (int32_t count = 0; count < days && day <= to; ++day) {
                    if (IsWeekend(day) || holidays.count(day) != 0) continue;
                    // Counted before the duplicate check, so a day already taken uses up part of
                    // the run: three days overlapping one earlier entry add two rows.
                    ++count;
                    if (!taken.insert({employee.EmpID, day}).second) continue;
                    TSampleRow row = {{"EmpID", employee.EmpID},
                                      {"WeekDate", DateValue(day)},
                                      {"ReasonID", habit.ReasonID},
                                      {"Hours", halfDay ? kFullDay / 2 : kFullDay},
                                      {"RecType", "E"}};
                    if (commented) row.push_back({"Comments", habit.Comment});
                    rows["Holvane"].push_back(std::move(row));
                }
            }
        }
    }
}

}  // namespace holvane::demo
