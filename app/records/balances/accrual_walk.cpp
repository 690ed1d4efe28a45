#include "app/records/balances/accrual_walk.h"

#include <algorithm>

#include "app/records/balances/accrual_errors.h"
#include "app/records/balances/band_accrual.h"
#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/people/employee_record.h"
#include "platform/datelib/date_library.h"
#include "platform/rtl/date_format.h"
#include "platform/rtl/format_settings.h"

namespace holvane {

namespace {

using datelib::MonthDiff;
using rtl::TDateTime;

// The end of a band that never ends.
const TDateTime kNoBandEnd = rtl::EncodeDate(9999, 12, 31);

std::string ShortDate(TDateTime date) {
    const rtl::TFormatSettings& settings = rtl::DefaultFormatSettings();
    return rtl::FormatDateTime(settings.ShortDateFormat, date, settings);
}

class TPeriodWalk {
public:
    TPeriodWalk(TEmployeeRecClass& employee, TBenefitRecClass& policy, const TWalkRange& range)
        : employee_(employee),
          policy_(policy),
          context_{employee, TAccrualCalendar(policy.AccrualCode(), employee.StartDate), policy.ReasonID()},
          calendar_(context_.Calendar),
          asOfDate_(range.AsOfDate),
          cutOff_(range.CutOff),
          cur_(range.FromDate),
          hours_{range.StartHours, range.StartHours} {}

    float Run();

private:
    // When the months of service match no band: the policy's last band
    // without an end, or the band in use with its end taken away.
    enum class TNoBand { TakeLast, KeepCurrent };

    const TBenefitDetailRecClass& LastBand() const { return policy_.GetDetail(policy_.DetailCount() - 1); }
    int32_t MonthsOfService(TDateTime date) const { return MonthDiff(employee_.StartDate, date); }
    void SwitchToBand(int32_t months, TNoBand rule);
    void SwitchToBandAt(TDateTime date, TNoBand rule) { SwitchToBand(MonthsOfService(date), rule); }
    void Accrue(TDateTime fromDate, TDateTime toDate) {
        SumMonthlyHours(hours_, context_, *band_, fromDate, toDate);
    }
    bool EmploymentEndsBeforeCutOff() const { return employee_.EndDate > 0 && employee_.EndDate < cutOff_; }

    void SetUp(TDateTime fromDate);
    void AccrueOpeningPartPeriod(TDateTime fromDate, TDateTime firstPeriod);
    // The next stop of the loop: the year's end, the cut-off, or a band's end.
    TDateTime NextStop() const;
    void AccrueToStop(TDateTime next);
    // At a band's end inside the walk; may move the stop to the next period start.
    TDateTime PassBandEnd(TDateTime next);
    // Under the "B" rate increase a band reached inside the coming year
    // counts from its start.
    void RaiseRateForTheYear();
    void PassYearBoundary();
    void CloseYear();
    void EndEmployment();

    TEmployeeRecClass& employee_;
    TBenefitRecClass& policy_;
    const TAccrualContext context_;
    const TAccrualCalendar& calendar_;
    const TDateTime asOfDate_;
    TDateTime cutOff_;
    TDateTime cur_;
    TDateTime nextYear_ = 0;
    TDateTime end_ = 0;
    const TBenefitDetailRecClass* band_ = nullptr;
    TDateTime bandEnd_ = 0;
    TRunningHours hours_;
};

void TPeriodWalk::SwitchToBand(int32_t months, TNoBand rule) {
    const TBenefitDetailRecClass* found = policy_.FindDetail(months);
    if (found == nullptr) {
        if (rule == TNoBand::TakeLast) band_ = &LastBand();
        bandEnd_ = kNoBandEnd;
        return;
    }
    band_ = found;
    const int32_t monthsLeft = (9999 - datelib::Year(employee_.StartDate)) * 12;
    bandEnd_ = found->EndMonths() >= monthsLeft ? kNoBandEnd
                                                : datelib::AddMonths(employee_.StartDate, found->EndMonths());
}

void TPeriodWalk::RaiseRateForTheYear() {
    if (calendar_.SplitsPeriods() && policy_.RateIncrease == "B" && bandEnd_ < nextYear_)
        SwitchToBandAt(bandEnd_, TNoBand::TakeLast);
}

void TPeriodWalk::SetUp(TDateTime fromDate) {
    nextYear_ = calendar_.YearStartAfter(fromDate);
    end_ = cutOff_;
    const TDateTime endDate = employee_.EndDate;
    if (endDate > 0 && end_ > endDate) {
        end_ = calendar_.PeriodStartOnOrBefore(endDate);
        cutOff_ = endDate + 1;
    }
    const int32_t months = MonthsOfService(fromDate);
    SwitchToBand(months, TNoBand::TakeLast);
    if (fromDate > bandEnd_) SwitchToBand(months + 1, TNoBand::TakeLast);
    RaiseRateForTheYear();
}

void TPeriodWalk::AccrueOpeningPartPeriod(TDateTime fromDate, TDateTime firstPeriod) {
    if (calendar_.SplitsPeriods() && bandEnd_ < firstPeriod) {
        const TDateTime bandEnd = bandEnd_;
        Accrue(fromDate, bandEnd);
        SwitchToBandAt(bandEnd, TNoBand::KeepCurrent);
        Accrue(bandEnd, firstPeriod);
    } else {
        Accrue(fromDate, firstPeriod);
        if (!calendar_.SplitsPeriods() && firstPeriod == bandEnd_)
            SwitchToBandAt(bandEnd_, TNoBand::KeepCurrent);
    }
    cur_ = firstPeriod;
    if (cur_ == nextYear_) PassYearBoundary();
}

TDateTime TPeriodWalk::NextStop() const {
    const TDateTime next = std::min(nextYear_, end_);
    if (bandEnd_ >= next) return next;
    // Where periods are split, a band ending in the last month before the
    // cut-off is switched inside the accrual of that stretch.
    if (calendar_.SplitsPeriods() && MonthDiff(bandEnd_, end_) < 1) return next;
    return bandEnd_;
}

void TPeriodWalk::AccrueToStop(TDateTime next) {
    if (bandEnd_ >= next) {
        Accrue(cur_, next);
        return;
    }
    const int32_t wholeMonths = MonthDiff(cur_, bandEnd_);
    if (wholeMonths >= 1) {
        const TDateTime moved = datelib::AddMonths(cur_, wholeMonths);
        Accrue(cur_, moved);
        cur_ = moved;
    }
    Accrue(cur_, bandEnd_);
    cur_ = bandEnd_;
    SwitchToBandAt(cur_, TNoBand::KeepCurrent);
    Accrue(cur_, std::min(calendar_.PeriodStartAfter(cur_), next));
}

TDateTime TPeriodWalk::PassBandEnd(TDateTime next) {
    if (!calendar_.SplitsPeriods()) {
        SwitchToBandAt(next, TNoBand::KeepCurrent);
        return next;
    }
    if (MonthDiff(bandEnd_, end_) < 1) return next;
    // The whole months up to the band's end dropped its last part-period.
    if (MonthDiff(cur_, next) >= 1 && band_->EndMonths() - band_->StartMonths() > 1)
        Accrue(calendar_.PeriodStartOnOrBefore(next), next);
    SwitchToBandAt(next, TNoBand::KeepCurrent);
    if (calendar_.IsPeriodStart(next)) return next;
    const TDateTime periodStart = calendar_.PeriodStartAfter(next);
    Accrue(next, periodStart);
    return periodStart;
}

void TPeriodWalk::PassYearBoundary() {
    // A year ending on the cut-off stays open for the caller to deduct its
    // hours taken, unless employment ended before.
    if (end_ != nextYear_ || EmploymentEndsBeforeCutOff()) CloseYear();
    nextYear_ = calendar_.YearStartAfter(nextYear_);
    RaiseRateForTheYear();
}

void TPeriodWalk::CloseYear() {
    // The whole year, also its days before the accrual start.
    const TBenefitYear year = BenefitYearHolding(calendar_.YearAnchor(), nextYear_ - 1);
    hours_.Earned = hours_.Earned - employee_.GetTotalHours(context_.ReasonID, year.First, year.Last);
    const TBenefitDetailRecClass* carryBand = policy_.FindDetail(MonthsOfService(nextYear_ - 1));
    if (carryBand == nullptr) carryBand = &LastBand();
    if (carryBand->CarryOverHours == 0) {
        hours_.Earned = 0;
    } else if (hours_.Earned > carryBand->CarryOverHours) {
        // A negative balance passes unchanged.
        hours_.Earned = carryBand->CarryOverHours;
    }
    employee_.CarriedOverHours = hours_.Earned;
    hours_.Balance = hours_.Earned;
}

void TPeriodWalk::EndEmployment() {
    const TDateTime endDate = employee_.EndDate;
    if (!EmploymentEndsBeforeCutOff() || endDate <= cur_) return;
    if (nextYear_ < cutOff_)
        throw EAccrualExpiredError("The final Period CutOff Date - " + ShortDate(nextYear_) +
                                   " is less than the End Range" + " Date - " + ShortDate(cutOff_));
    if (calendar_.IsPeriodStart(endDate)) return;
    if (calendar_.SplitsPeriods() && bandEnd_ < endDate) {
        const TDateTime bandEnd = bandEnd_;
        Accrue(cur_, bandEnd);
        SwitchToBandAt(bandEnd, TNoBand::TakeLast);
        Accrue(bandEnd, endDate + 1);
    } else {
        Accrue(cur_, endDate + 1);
    }
    if (nextYear_ <= asOfDate_) {
        // The year closed by the date asked: its hours taken are deducted here.
        hours_.Earned =
            hours_.Earned -
            employee_.GetTotalHours(context_.ReasonID, calendar_.YearStartOnOrBefore(cur_), endDate + 1);
        employee_.CarriedOverHours = hours_.Earned;
    }
}

float TPeriodWalk::Run() {
    const TDateTime fromDate = cur_;
    SetUp(fromDate);
    const TDateTime firstPeriod = calendar_.PeriodStartOnOrAfter(fromDate);
    if (!calendar_.IsPeriodStart(fromDate) && cutOff_ >= firstPeriod)
        AccrueOpeningPartPeriod(fromDate, firstPeriod);
    while (cur_ < end_) {
        TDateTime next = NextStop();
        // A part-period before the cut-off is not accrued.
        if (MonthDiff(cur_, next) < 1 && next == end_) break;
        AccrueToStop(next);
        if (next == bandEnd_) next = PassBandEnd(next);
        if (next == nextYear_) PassYearBoundary();
        cur_ = next;
    }
    EndEmployment();
    return hours_.Earned;
}

}  // namespace

float AccruePeriods(TEmployeeRecClass& employee, TBenefitRecClass& policy, const TWalkRange& range) {
    return TPeriodWalk(employee, policy, range).Run();
}

}  // namespace holvane
