#pragma once
// What the main window's balances are computed from: the records' balance
// functions for the employee shown.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/rtl/date_time.h"

namespace holvane {

// What the balances of one employee are computed from.
struct TBalanceSource {
    // Copies the employee's entries for the sums below; an engine error
    // passes on.
    std::function<void()> LoadEntries;
    // "Cal", "Anniv" or "User".
    std::function<std::string(int32_t reasonID)> YearType;
    // The hours available at the date; raises the accrual errors
    // (accrual_errors.h) when they cannot be computed.
    std::function<double(int32_t reasonID, rtl::TDateTime asOf)> Available;
    std::function<double(int32_t reasonID, rtl::TDateTime start, rtl::TDateTime end)> TotalHours;
};

}  // namespace holvane
