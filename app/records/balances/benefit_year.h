#pragma once
// The benefit year: the twelve months after which a policy's balance is
// carried over. A year starts on one month and day every year (1 January,
// the employee's start date, or the user-defined start of the preferences);
// where that day does not exist in a year (29 February) it falls on the
// nearest valid date. A year ends the day before the next one starts, so
// consecutive years meet with no day left out or counted twice. The
// balances grid, the time-off list, the reports and the accrual walks all
// take their years from here.
#include <cstdint>
#include <string>

#include "platform/rtl/date_time.h"

namespace holvane {

// The month and day on which every benefit year of a kind starts.
struct TYearAnchor {
    int32_t Month = 1;
    int32_t Day = 1;
};

// The first and the last day of one benefit year, both included.
struct TBenefitYear {
    rtl::TDateTime First = 0;
    rtl::TDateTime Last = 0;
};

// The start of year number Year: the nearest valid date of the anchor.
rtl::TDateTime BenefitYearStart(TYearAnchor anchor, int32_t year);
// The year that holds Date.
TBenefitYear BenefitYearHolding(TYearAnchor anchor, rtl::TDateTime date);
// The first year start after Date.
rtl::TDateTime BenefitYearStartAfter(TYearAnchor anchor, rtl::TDateTime date);

// The anchor of a year kind as GetBenefitYearType names it ("Cal", "Anniv",
// "User"; any other text is a calendar year), for an employee who started
// on StartDate. "User" reads the preferences' UserMonth and UserDay.
TYearAnchor YearAnchorOfType(const std::string& yearType, rtl::TDateTime startDate);

// The benefit year of the kind that holds AsOfDate, as the callers show it:
// its start raised to StartDate and its end lowered to EndDate (0: still
// employed) when employment begins or ends inside.
TBenefitYear EmployeeBenefitYear(const std::string& yearType, rtl::TDateTime asOfDate,
                                 rtl::TDateTime startDate, rtl::TDateTime endDate);

}  // namespace holvane
