/*
 * Reduces an accrual code and start date to one anchor, then finds period starts by trying the one
 * in the date's own month and moving to a neighbouring month when it lies on the wrong side.
 */
#include "app/records/balances/accrual_calendar.h"

#include "app/ui/application_globals.h"
#include "platform/datelib/date_library.h"

namespace holvane {

namespace {

TAccrualKind KindOfCode(const std::string& accrualCode) {
    if (accrualCode == "C") return TAccrualKind::Calendar;
    if (accrualCode == "A") return TAccrualKind::Anniversary;
    return TAccrualKind::UserDefined;
}

TYearAnchor AnchorOf(TAccrualKind kind, rtl::TDateTime startDate) {
    switch (kind) {
        case TAccrualKind::Calendar:
            return YearAnchorOfType("Cal", startDate);
        case TAccrualKind::Anniversary:
            return YearAnchorOfType("Anniv", startDate);
        case TAccrualKind::UserDefined:
            break;
    }
    return YearAnchorOfType("User", startDate);
}

}  // namespace

TAccrualCalendar::TAccrualCalendar(const std::string& accrualCode, rtl::TDateTime startDate)
    : kind_(KindOfCode(accrualCode)), anchor_(AnchorOf(kind_, startDate)) {
    // Set in the body because periodDay_ is declared before anchor_, so an initializer would read
    // the anchor too early.
    periodDay_ = anchor_.Day;
}

rtl::TDateTime TAccrualCalendar::PeriodStart(int32_t year, int32_t month) const {
    return datelib::NearestValidDate(year, month, periodDay_);
}

rtl::TDateTime TAccrualCalendar::PeriodStartOnOrBefore(rtl::TDateTime date) const {
    int32_t year = datelib::Year(date);
    // May drop to 0: with period day 15, 10 January steps back to 15 December.
    int32_t month = datelib::Month(date);
    while (PeriodStart(year, month) > date) --month;
    return PeriodStart(year, month);
}

rtl::TDateTime TAccrualCalendar::PeriodStartOnOrAfter(rtl::TDateTime date) const {
    const rtl::TDateTime inMonth = PeriodStart(datelib::Year(date), datelib::Month(date));
    // Month 13 is fine here: 20 December with period day 15 gives 15 January.
    return inMonth >= date ? inMonth : PeriodStart(datelib::Year(date), datelib::Month(date) + 1);
}

rtl::TDateTime TAccrualCalendar::PeriodStartAfter(rtl::TDateTime date) const {
    // The added day excludes the date itself, so 15 March gives 15 April.
    return PeriodStartOnOrAfter(date + 1);
}

}  // namespace holvane
