#pragma once
// When an employee was employed, read from his row: the report list cuts
// its period to it.
#include <cstdint>

#include "platform/rtl/date_time.h"

namespace holvane {

struct TEmploymentPeriod {
    rtl::TDateTime StartDate = 0;
    // 0 while he is employed.
    rtl::TDateTime EndDate = 0;
};

// ERecNotFoundError when the employee has no row.
TEmploymentPeriod LoadEmploymentPeriod(int32_t empID);

}  // namespace holvane
