#pragma once
// Dates and hours in the forms the user chose, for the records' messages
// and the lines their fill routines make.
#include <string>

#include "platform/rtl/date_time.h"

namespace holvane {

// The date in the program's date format.
std::string ProgramDateText(rtl::TDateTime date);
// Hours (or days) in the hour format.
std::string HourText(double hours);

}  // namespace holvane
