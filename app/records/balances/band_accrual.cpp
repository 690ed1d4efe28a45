#include "app/records/balances/band_accrual.h"

#include "app/records/balances/accrual_errors.h"
#include "app/records/benefits/benefit_detail_record.h"
#include "app/records/data/blank_query.h"
#include "app/records/people/employee_record.h"
#include "app/records/data/main_data_module.h"
#include "app/records/user_notices.h"
#include "engine/components/query_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"
#include "platform/datelib/date_library.h"

namespace holvane {

namespace {

using datelib::MonthDiff;
// The arithmetic between the stored totals runs in extended precision.
using THoursMath = long double;

float Stored(THoursMath value) {
    return static_cast<float>(value);
}

class TCappedAccrual {
public:
    TCappedAccrual(TRunningHours& hours, const TAccrualContext& context, const TBenefitDetailRecClass& band)
        : hours_(hours),
          context_(context),
          calendar_(context.Calendar),
          monthly_(THoursMath(band.EarnedHours) / 12),
          maximum_(band.MaximumHours) {}

    void Accrue(rtl::TDateTime fromDate, rtl::TDateTime toDate);

private:
    // The fraction of a month between two dates less than a month apart. A
    // stretch from past the period day to the next period start counts the
    // days left of a 31-day month, whatever the month's length.
    THoursMath MonthFraction(rtl::TDateTime a, rtl::TDateTime b) const {
        const int32_t periodDay = calendar_.PeriodDay();
        const int32_t dayOfA = datelib::Day(a);
        if (dayOfA > periodDay && datelib::Day(b) == periodDay)
            return THoursMath(31 - dayOfA + periodDay - 1) / 30;
        return THoursMath(b - a) / 30;
    }
    // All the whole months of the stretch, or the fraction of one.
    THoursMath RangeEarning(rtl::TDateTime a, rtl::TDateTime b) const {
        const int32_t months = MonthDiff(a, b);
        return months >= 1 ? months * monthly_ : monthly_ * MonthFraction(a, b);
    }
    // One month when a whole one lies ahead, else the fraction left.
    THoursMath NextMonthEarning(rtl::TDateTime a, rtl::TDateTime b) const {
        return MonthDiff(a, b) >= 1 ? monthly_ : monthly_ * MonthFraction(a, b);
    }
    // The earning, or as much of it as the room under the maximum holds.
    static float WithinRoom(float room, float earning) { return room < earning ? room : earning; }
    // MemAccrue filled with the hours taken in the range by accrual month;
    // False after telling the user of an engine error.
    bool GroupTakenHours(rtl::TDateTime fromDate, rtl::TDateTime toDate) const;

    TRunningHours& hours_;
    const TAccrualContext& context_;
    const TAccrualCalendar& calendar_;
    const THoursMath monthly_;
    const float maximum_;
};

bool TCappedAccrual::GroupTakenHours(rtl::TDateTime fromDate, rtl::TDateTime toDate) const {
    try {
        HolvaneDataMod->Query("qryUnloadAccrual")->ExecSQL();
        // An entry before the period day of its month belongs to the
        // previous month's period; month 0 then becomes December.
        for (const char* name : {"qryLoadAccrual1", "qryLoadAccrual2"}) {
            zeltra::TZELTRAQuery& load = *HolvaneDataMod->Query(name);
            load.Params().ParamByName("ReasonID").SetAsInteger(context_.ReasonID);
            load.Params().ParamByName("StartDate").SetAsDate(fromDate);
            load.Params().ParamByName("EndDate").SetAsDate(toDate);
            load.Params().ParamByName("TempDay").SetAsInteger(calendar_.PeriodDay());
            load.ExecSQL();
        }
        HolvaneDataMod->Query("qryLoadAccrual3")->ExecSQL();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        ShowNotice("Accrual data error", TimeOffRecordsErrorText(context_.Employee.EmpID, error.what()),
                   TNoticeKind::Warning);
        return false;
    }
}

void TCappedAccrual::Accrue(rtl::TDateTime fromDate, rtl::TDateTime toDate) {
    const TEmployeeRecClass& employee = context_.Employee;
    float takenSoFar =
        employee.GetTotalHours(context_.ReasonID, calendar_.YearStartOnOrBefore(fromDate), fromDate - 1);
    if (!GroupTakenHours(fromDate, toDate)) return;
    zeltra::TZELTRAQuery& months = *HolvaneDataMod->Query("qryMemMonthHours");
    months.Close();
    TOpenQuery open(months);
    // Only whole periods, unless the stretch ends with employment.
    if (MonthDiff(fromDate, toDate) >= 1 && toDate != employee.EndDate + 1)
        toDate = calendar_.PeriodStartOnOrBefore(toDate);
    for (months.First(); !months.Eof(); months.Next()) {
        const int32_t year = months.FieldByName("YearNo").AsInteger();
        const int32_t month = months.FieldByName("MonthNo").AsInteger();
        rtl::TDateTime periodStart = calendar_.PeriodStart(year, month);
        if (periodStart < fromDate) periodStart = calendar_.PeriodStart(year, month + 1);

        hours_.Earned = Stored(hours_.Earned + RangeEarning(fromDate, periodStart));
        if (hours_.Earned - takenSoFar > maximum_) hours_.Earned = Stored(THoursMath(maximum_) + takenSoFar);
        hours_.Balance = Stored(THoursMath(hours_.Earned) - takenSoFar);

        const float taken = Stored(months.FieldByName("TotalHours").AsFloat());
        takenSoFar = Stored(THoursMath(takenSoFar) + taken);
        const float earning = Stored(NextMonthEarning(periodStart, toDate));
        const float room = Stored(maximum_ - (THoursMath(hours_.Balance) - taken));
        const float added = WithinRoom(room, earning);
        hours_.Earned = Stored(THoursMath(hours_.Earned) + added);
        hours_.Balance = Stored(THoursMath(hours_.Balance) - taken + added);

        fromDate = MonthDiff(periodStart, toDate) >= 1
                       ? calendar_.PeriodStart(datelib::Year(periodStart), datelib::Month(periodStart) + 1)
                       : toDate;
    }
    if (fromDate < toDate) {
        const float earning = Stored(RangeEarning(fromDate, toDate));
        const float added = WithinRoom(Stored(THoursMath(maximum_) - hours_.Balance), earning);
        hours_.Earned = Stored(THoursMath(hours_.Earned) + added);
        hours_.Balance = Stored(THoursMath(hours_.Balance) + added);
    }
}

}  // namespace

void SumMonthlyHours(TRunningHours& hours, const TAccrualContext& context, const TBenefitDetailRecClass& band,
                     rtl::TDateTime fromDate, rtl::TDateTime toDate) {
    if (toDate < fromDate) return;
    const rtl::TDateTime endDate = context.Employee.EndDate;
    if (endDate > 0 && toDate > endDate + 1) toDate = endDate + 1;
    if (band.MaximumHours == 0) {
        const int32_t months = MonthDiff(fromDate, toDate);
        const THoursMath monthly = THoursMath(band.EarnedHours) / 12;
        const THoursMath earning =
            months >= 1 ? months * monthly
                        : THoursMath(toDate - fromDate) / datelib::DaysInMonth(fromDate) * monthly;
        hours.Earned = Stored(hours.Earned + earning);
        return;
    }
    TCappedAccrual(hours, context, band).Accrue(fromDate, toDate);
}

}  // namespace holvane
