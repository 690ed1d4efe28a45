#pragma once
// How far back an employee may add, move, edit or delete his own entries:
// PrefEmpDaysPast days before today, today included at 0. Every window that
// opens or closes a day for editing asks here, so the rule lives once.
#include "app/ui/application_globals.h"
#include "platform/rtl/clock.h"
#include "platform/rtl/date_time.h"

namespace holvane {

// The first day an employee may still change.
inline rtl::TDateTime OldestEditableDay() {
    return rtl::Date() - PrefEmpDaysPast;
}

}  // namespace holvane
