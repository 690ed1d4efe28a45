#pragma once
// The period walk: from the accrual start with its hours, period by period
// up to the cut-off, each band of months of service earning through the band
// accrual, every benefit year closed on its boundary (the year's hours taken
// deducted, what passes into the next year capped at the band's carry-over),
// bands switched when the months of service reach the next one (at once, or
// from the start of that benefit year under the "B" rate increase), and the
// end of employment stopping it. One walk serves every accrual code; the
// calendar of the code tells where they differ.
#include "platform/rtl/date_time.h"

namespace holvane {

class TEmployeeRecClass;
class TBenefitRecClass;

struct TWalkRange {
    rtl::TDateTime AsOfDate = 0;
    // The first day no longer accrued.
    rtl::TDateTime CutOff = 0;
    // The accrual start's date, or the start of employment.
    rtl::TDateTime FromDate = 0;
    // The accrual start's hours, or 0.
    float StartHours = 0;
};

// The hours available. Sets the employee's CarriedOverHours at every closed
// year. Raises EAccrualExpiredError when employment ends inside the walk and
// the benefit year in progress ends before the cut-off. The policy has at
// least one band.
float AccruePeriods(TEmployeeRecClass& employee, TBenefitRecClass& policy, const TWalkRange& range);

}  // namespace holvane
