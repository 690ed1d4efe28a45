#pragma once
// The opt-outs of global entries: which employee no longer has which global
// entry (date and reason). Lists of an employee's entries leave out the
// global entries he opted out of.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/date_time.h"

namespace holvane {

struct TGlobalRemoval {
    // The employee who opted out (the opt-out row's EmpID negated).
    int32_t EmpID = 0;
    int32_t ReasonID = 0;
    rtl::TDateTime WeekDate = 0;
};

using TGlobalRemovals = std::vector<TGlobalRemoval>;

// The opt-outs of one employee in the period, or of every employee for
// EmpID 0.
TGlobalRemovals LoadGlobalRemovals(int32_t empID, rtl::TDateTime fromDate, rtl::TDateTime toDate);

// True when the entry is a global one ("G"; never an employee's "E") that
// the employee opted out of.
bool IsGlobalRemoved(const TGlobalRemovals& list, const std::string& recType, int32_t empID,
                     rtl::TDateTime weekDate, int32_t reasonID);

}  // namespace holvane
