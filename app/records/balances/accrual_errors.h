#pragma once
// The ways the hours available for a reason cannot be computed. The balances
// grid and the reports leave the cell empty for the first three and tell the
// user of an expired accrual.
#include <cstdint>
#include <string>

#include "platform/rtl/exceptions.h"

namespace holvane {

// The reason's row is missing.
class ENoReasonRecError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// An employee not eligible has no accrual start, or is asked about a date
// before it or in another calendar year.
class ENotEligibleError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// A reason accruing without policies, and the employee has no accrual start.
class ENoAccrualRecError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// Employment ends inside the walk and the benefit year in progress ends
// before the cut-off.
class EAccrualExpiredError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

// What the user is told when an employee's entries cannot be read for his
// balances.
inline std::string TimeOffRecordsErrorText(int32_t empID, const std::string& engineMessage) {
    return "The following error occurred obtaining the Time Off records for Employee " +
           std::to_string(empID) + ": " + engineMessage;
}

}  // namespace holvane
