#pragma once
// A date as the day number stored dates hold, for tables of cases.
#include <cstdint>

#include "platform/rtl/date_time.h"

namespace zeltra::testdates {

inline int32_t DayNumber(int y, int m, int d) {
    return rtl::DateTimeToTimeStamp(rtl::EncodeDate(y, m, d)).Date;
}

}  // namespace zeltra::testdates
