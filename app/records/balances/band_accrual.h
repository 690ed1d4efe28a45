#pragma once
// The accrual of one band of a benefit policy over one stretch of days:
// the arithmetic core of the period walks. A band without a balance maximum
// earns whole months (a shorter stretch a fraction of its first month); a
// band with one walks the accrual months in order against the hours the
// employee took in each, so the running balance never passes the maximum.
//
// Hours are single precision and every running total is stored back after
// each step, as the balances users compare with have always been.
#include <cstdint>

#include "app/records/balances/accrual_calendar.h"
#include "platform/rtl/date_time.h"

namespace holvane {

class TEmployeeRecClass;
class TBenefitDetailRecClass;

// The totals a walk keeps: Earned, all the hours available so far; Balance,
// earned less taken in the benefit year, which the maximum caps.
struct TRunningHours {
    float Earned = 0;
    float Balance = 0;
};

// One employee's accrual of one reason under one accrual code. The hours
// taken come from the employee's copy of his entries (LoadMemHolvane).
struct TAccrualContext {
    const TEmployeeRecClass& Employee;
    TAccrualCalendar Calendar;
    int32_t ReasonID;
};

// Adds what the band earns over [FromDate, ToDate) to the totals; nothing
// for a reversed range. A stretch past the end of employment stops the day
// after it. An engine error while the taken hours are grouped is told to
// the user; the stretch then adds nothing more.
void SumMonthlyHours(TRunningHours& hours, const TAccrualContext& context, const TBenefitDetailRecClass& band,
                     rtl::TDateTime fromDate, rtl::TDateTime toDate);

}  // namespace holvane
