// The balance operations of the employee record: the copy of his entries,
// the hours taken, the kind of benefit year and the hours available.
#include "app/records/balances/accrual_calendar.h"
#include "app/records/balances/accrual_errors.h"
#include "app/records/balances/accrual_walk.h"
#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/data/blank_query.h"
#include "app/records/benefits/emp_accrual_record.h"
#include "app/records/people/employee_record.h"
#include "app/records/data/main_data_module.h"
#include "app/records/balances/reason_policy.h"
#include "app/records/benefits/reason_record.h"
#include "app/records/record_errors.h"
#include "engine/components/query_component.h"
#include "platform/dataset/fields/field.h"
#include "platform/datelib/date_library.h"
#include "platform/rtl/ansi_case.h"

namespace holvane {

namespace {

using rtl::TDateTime;

// The last day of employment for an employee still employed.
const TDateTime kOpenEnd = rtl::EncodeDate(2999, 12, 31);

struct TAccrualStart {
    bool Found = false;
    float Hours = 0;
    // The accrual start's date, or the start of employment without one.
    TDateTime Date = 0;
};

TAccrualStart LoadAccrualStart(const TEmployeeRecClass& employee, int32_t reasonID) {
    TEmpAccrualRecClass start;
    start.EmpID = employee.EmpID;
    start.SetReasonID(reasonID);
    try {
        start.Load();
    } catch (const ERecNotFoundError&) {
        return {false, 0, employee.StartDate};
    }
    return {true, start.AccruedHours(), start.AccrualDate()};
}

void LoadReason(TReasonRecClass& reason, int32_t reasonID) {
    reason.ReasonID = reasonID;
    try {
        reason.Load();
    } catch (const ERecNotFoundError&) {
        // The name would come from the missing row.
        throw ENoReasonRecError("No record found for , ReasonID: " + std::to_string(reasonID));
    }
}

// The first day no longer accrued when accrual runs to EndRange.
TDateTime CutOffDate(const TAccrualCalendar& calendar, const std::string& validateCode, bool periodEnd,
                     TDateTime endRange, TDateTime endDate) {
    // The whole year's earning is there from its first day.
    if (validateCode == "Y") return calendar.YearStartAfter(endRange);
    // The period holding the date counts.
    if (!periodEnd) return calendar.PeriodStartAfter(endRange);
    if (calendar.Kind() == TAccrualKind::Anniversary || endRange == endDate) return endRange + 1;
    // Only complete periods: a cut-off one day after a period start stops
    // the walk there, yet still closes a year ending on it.
    const TDateTime periodStart = calendar.PeriodStartOnOrBefore(endRange);
    const TDateTime nextPeriod = datelib::AddMonths(periodStart, 1);
    return nextPeriod - 1 == endRange ? nextPeriod : periodStart + 1;
}

float HoursInStartYear(const TAccrualStart& start, TDateTime asOfDate) {
    return datelib::Year(asOfDate) == datelib::Year(start.Date) ? start.Hours : 0;
}

}  // namespace

void TEmployeeRecClass::LoadMemHolvane() {
    HolvaneDataMod->Query("qryUnloadMemory")->ExecSQL();
    zeltra::TZELTRAQuery& load = *HolvaneDataMod->Query("qryLoadMemory");
    load.Params().ParamByName("EmpID").SetAsInteger(EmpID);
    load.Params().ParamByName("EmpStartDate").SetAsDate(StartDate);
    load.Params().ParamByName("EmpEndDate").SetAsDate(EndDate == 0 ? kOpenEnd : EndDate);
    load.ExecSQL();
    load.Close();
    zeltra::TZELTRAQuery& optOuts = *HolvaneDataMod->Query("qryEmpGlobalDel");
    optOuts.Params().ParamByName("EmpID").SetAsInteger(EmpID);
    optOuts.ExecSQL();
    optOuts.Close();
}

float TEmployeeRecClass::GetTotalHours(int32_t reasonID, TDateTime firstDate, TDateTime lastDate) const {
    if (lastDate < firstDate) return 0;
    zeltra::TZELTRAQuery& total = *HolvaneDataMod->Query("qryMemTotalHours");
    total.Close();
    total.Params().ParamByName("ReasonID").SetAsInteger(reasonID);
    total.Params().ParamByName("StartDate").SetAsDate(firstDate);
    total.Params().ParamByName("EndDate").SetAsDate(lastDate);
    TOpenQuery open(total);
    return total.Eof() ? 0 : static_cast<float>(total.FieldByName("TotalHours").AsFloat());
}

std::string TEmployeeRecClass::GetBenefitYearType(int32_t reasonID) const {
    TReasonPolicy policy(*this, reasonID);
    return GetBenefitYearType(policy);
}

std::string TEmployeeRecClass::GetBenefitYearType(TReasonPolicy& reasonPolicy) const {
    if (!EligibleFlag) return "Cal";
    const TBenefitRecClass* policy = reasonPolicy.Get();
    if (policy == nullptr) return "Cal";
    if (policy->AccrualCode() == "U") return "User";
    if (policy->AccrualCode() == "A") return "Anniv";
    return "Cal";
}

float TEmployeeRecClass::CalcAvailableHours(int32_t reasonID, bool periodEnd, TDateTime asOfDate) {
    TReasonPolicy policy(*this, reasonID);
    return CalcAvailableHours(policy, periodEnd, asOfDate);
}

float TEmployeeRecClass::CalcAvailableHours(TReasonPolicy& reasonPolicy, bool periodEnd, TDateTime asOfDate) {
    const int32_t reasonID = reasonPolicy.ReasonID();
    CarriedOverHours = 0;
    const TAccrualStart start = LoadAccrualStart(*this, reasonID);
    const TDateTime endRange = EndDate > 0 && EndDate < asOfDate ? EndDate : asOfDate;
    if (endRange < start.Date || endRange <= StartDate) return 0;
    if (EndDate > 0 && EndDate == start.Date) return start.Hours;

    if (!EligibleFlag) {
        // Only the hours of his accrual start, and only in its calendar year.
        TReasonRecClass reason;
        LoadReason(reason, reasonID);
        if (!start.Found || asOfDate < start.Date || datelib::Year(asOfDate) != datelib::Year(start.Date))
            throw ENotEligibleError("This employee is not eligible to earn " +
                                    rtl::AnsiUpperCase(reason.Reason) + " hours.");
        return start.Hours;
    }

    TReasonRecClass reason;
    LoadReason(reason, reasonID);
    if (!reason.PolicyFlag()) {
        if (!start.Found) throw ENoAccrualRecError("");
        return HoursInStartYear(start, asOfDate);
    }
    TBenefitRecClass* policy = reasonPolicy.Get();
    if (policy == nullptr) return HoursInStartYear(start, asOfDate);

    const TAccrualCalendar calendar(policy->AccrualCode(), StartDate);
    const TDateTime cutOff = CutOffDate(calendar, policy->ValidateCode(), periodEnd, endRange, EndDate);
    // Hours of an accrual start on a year's first day were carried into it.
    if (start.Found && start.Date == BenefitYearStart(calendar.YearAnchor(), datelib::Year(start.Date)))
        CarriedOverHours = start.Hours;
    return AccruePeriods(*this, *policy, {asOfDate, cutOff, start.Date, start.Hours});
}

}  // namespace holvane
