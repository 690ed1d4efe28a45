#pragma once
// One employee's balance of one reason at a date, as the balances grid and
// the reports show it: the benefit year, the hours carried over into it,
// earned in it, used in it and what remains. The employee's entries must be
// in MemHolvane (TEmployeeRecClass::LoadMemHolvane).
#include <cstdint>
#include <string>

#include "app/records/balances/benefit_year.h"
#include "platform/rtl/date_time.h"

namespace holvane {

class TEmployeeRecClass;

struct TBalanceQuestion {
    int32_t ReasonID = 0;
    rtl::TDateTime AsOfDate = 0;
    // False counts the accrual period holding the date (the main window);
    // True only the periods complete on it (the reports).
    bool PeriodEnd = false;
    // The hours used end with the date asked (the Balances report), not
    // with the benefit year.
    bool UsedUpToAsOf = false;
};

// Why the hours available could not be computed.
enum class TBalanceProblem { None, NoReason, NotEligible, NoAccrual, AccrualExpired };

struct TReasonBalance {
    // "Cal", "Anniv" or "User".
    std::string YearType;
    // The benefit year holding the date, inside employment.
    TBenefitYear Year;
    // Carried over plus earned; the three below are 0 with a problem.
    float Available = 0;
    float CarriedOver = 0;
    float Earned = 0;
    // Taken in the benefit year, counted also with a problem.
    float Used = 0;
    // Available less Used.
    float Remaining = 0;
    TBalanceProblem Problem = TBalanceProblem::None;
    // The problem's message; the user is shown it for AccrualExpired.
    std::string Message;
};

// Engine errors and failed record reads pass to the caller.
TReasonBalance ComputeReasonBalance(TEmployeeRecClass& employee, const TBalanceQuestion& question);

}  // namespace holvane
