/*
 * Builds one balance in steps: the policy decides the kind of benefit year, that year fixes the
 * range of dates, and the available and used hours follow from both. One policy object serves the
 * year type and the accrual. The known accrual failures become a problem code and message in the
 * result, while other exceptions leave the function.
 */
#include "app/records/balances/reason_balance.h"

#include <algorithm>

#include "app/records/balances/accrual_errors.h"
#include "app/records/people/employee_record.h"
#include "app/records/balances/reason_policy.h"
#include "app/records/record_errors.h"

namespace holvane {

namespace {

// Nothing is reset here when compute throws, so the balance keeps whatever was assigned before the
// throw.
template <typename Compute>
TBalanceProblem Guarded(TReasonBalance& balance, Compute compute) {
    try {
        compute();
        return TBalanceProblem::None;
    } catch (const ENoReasonRecError& error) {
        balance.Message = error.what();
        return TBalanceProblem::NoReason;
    } catch (const ENotEligibleError& error) {
        balance.Message = error.what();
        return TBalanceProblem::NotEligible;
    } catch (const ENoAccrualRecError& error) {
        balance.Message = error.what();
        return TBalanceProblem::NoAccrual;
    } catch (const EAccrualExpiredError& error) {
        balance.Message = error.what();
        return TBalanceProblem::AccrualExpired;
    } catch (const ERecNotFoundError& error) {
        // A record the computation reads is gone: no accrual, as for a missing reason.
        balance.Message = error.what();
        return TBalanceProblem::NoReason;
    }
}

}  // namespace

TReasonBalance ComputeReasonBalance(TEmployeeRecClass& employee, const TBalanceQuestion& question) {
    TReasonBalance balance;
    TReasonPolicy policy(employee, question.ReasonID);
    balance.YearType = employee.GetBenefitYearType(policy);
    balance.Year =
        EmployeeBenefitYear(balance.YearType, question.AsOfDate, employee.StartDate, employee.EndDate);
    balance.Problem = Guarded(balance, [&] {
        // A throw from this call skips both assignments, so Available and CarriedOver keep their
        // initial 0.
        balance.Available = employee.CalcAvailableHours(policy, question.PeriodEnd, question.AsOfDate);
        balance.CarriedOver = employee.CarriedOverHours;
    });
    // With 120 hours available and 40 carried over, Earned is 80; with a problem it stays 0.
    if (balance.Problem == TBalanceProblem::None) balance.Earned = balance.Available - balance.CarriedOver;
    const rtl::TDateTime usedUntil =
        question.UsedUpToAsOf ? std::min(balance.Year.Last, question.AsOfDate) : balance.Year.Last;
    balance.Used = employee.GetTotalHours(question.ReasonID, balance.Year.First, usedUntil);
    balance.Remaining = balance.Available - balance.Used;
    return balance;
}

}  // namespace holvane
