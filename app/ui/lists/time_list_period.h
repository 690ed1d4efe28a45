#pragma once
// The periods the time-off list shows for a year Y, each one benefit year:
// the calendar year Y; the employee's anniversary year, which ends in Y on
// the day before the start date's anniversary; and the user-defined year,
// which lies in Y when it starts in January and else starts in Y - 1.
#include <cstdint>
#include <string>

#include "app/records/balances/benefit_year.h"

namespace holvane {

// The kinds of year, as the year box's item data holds them.
enum TListYearKind : int32_t { lyCalendar = 0, lyAnniversary = 1, lyUserDefined = 2 };

// The user-defined year starts on the preferences' UserMonth and UserDay.
TBenefitYear ListPeriod(TListYearKind kind, int32_t year, rtl::TDateTime startDate);

// The part of the period inside the employment.
TBenefitYear EmployedPart(TListYearKind kind, const TBenefitYear& period, rtl::TDateTime startDate,
                          rtl::TDateTime endDate);

// Beside the year box: "Jan 2008 - Dec" for the calendar year (the box's
// text in the middle), "Mar 2007 - Mar" for the others.
std::string PeriodLabel(TListYearKind kind, const TBenefitYear& period, const std::string& yearText);

}  // namespace holvane
