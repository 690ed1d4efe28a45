#pragma once
// The dates of one accrual code: monthly periods that begin on the period
// day, and benefit years that begin on the year's anchor. "C" (calendar):
// periods from the 1st, years from 1 January; "A" (anniversary): both from
// the month and day of the employee's start; any other code (user-defined):
// both from the preferences' UserMonth and UserDay. A period day that a
// month lacks falls on its last day.
#include <cstdint>
#include <string>

#include "app/records/balances/benefit_year.h"
#include "platform/rtl/date_time.h"

namespace holvane {

enum class TAccrualKind { Calendar, Anniversary, UserDefined };

class TAccrualCalendar {
public:
    TAccrualCalendar(const std::string& accrualCode, rtl::TDateTime startDate);

    TAccrualKind Kind() const { return kind_; }
    // The kinds that split a period at a band boundary and honour the
    // "B" rate increase.
    bool SplitsPeriods() const { return kind_ != TAccrualKind::Anniversary; }
    int32_t PeriodDay() const { return periodDay_; }
    TYearAnchor YearAnchor() const { return anchor_; }

    // The period start in a month; a month outside 1 to 12 rolls the year.
    rtl::TDateTime PeriodStart(int32_t year, int32_t month) const;
    rtl::TDateTime PeriodStartOnOrBefore(rtl::TDateTime date) const;
    rtl::TDateTime PeriodStartOnOrAfter(rtl::TDateTime date) const;
    rtl::TDateTime PeriodStartAfter(rtl::TDateTime date) const;
    bool IsPeriodStart(rtl::TDateTime date) const { return PeriodStartOnOrBefore(date) == date; }

    rtl::TDateTime YearStartOnOrBefore(rtl::TDateTime date) const {
        return BenefitYearHolding(anchor_, date).First;
    }
    rtl::TDateTime YearStartAfter(rtl::TDateTime date) const { return BenefitYearStartAfter(anchor_, date); }

private:
    TAccrualKind kind_;
    int32_t periodDay_;
    TYearAnchor anchor_;
};

}  // namespace holvane
