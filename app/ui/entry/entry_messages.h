#pragma once
// The texts the time-off entry dialog shows, word for word.
#include <string>
#include <string_view>

namespace holvane::entrymsg {

inline constexpr char kDateRequired[] = "Time Off date required";
inline constexpr char kEnterEntryDate[] = "Please enter a date for the Time Off entry.";
inline constexpr char kInvalidDateFormat[] = "Invalid date format";
inline constexpr char kInvalidTimeOffDate[] = "Invalid Time Off date";
inline constexpr char kInvalidEdit[] = "Invalid edit";
inline constexpr char kInvalidHours[] = "Invalid Hours entry";
inline constexpr char kHoursNotStored[] =
    "Holvane is unable to store the number of hours you have entered.  Please make an adjustment and try "
    "again.";
inline constexpr char kDuplicateEntry[] = "Duplicate Holvane entry";

// Stepping to another entry with a date before the employee's start date.
inline std::string ScrollBeforeStartMessage(std::string_view startDate) {
    return "The time off date may not be before the employee's start date (" + std::string(startDate) + ").";
}
inline std::string BeforeStartMessage(std::string_view startDate) {
    return "The Date may not be before the employee's start date (" + std::string(startDate) + ").";
}
inline std::string AfterEndMessage(std::string_view endDate) {
    return "The Date may not be after the employee's termination date (" + std::string(endDate) + ").";
}
// A date further back than the days an employee may go.
inline std::string DaysPastMessage(int32_t daysPast) {
    if (daysPast <= 0) return "Employees may not add or edit Time Off entries before the current date.";
    return "Employees may not add or edit Time Off entries more than " + std::to_string(daysPast) +
           " days before the current date.";
}

}  // namespace holvane::entrymsg
