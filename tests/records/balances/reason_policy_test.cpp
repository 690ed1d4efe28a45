// An employee's policy for a reason, read once for every balance question
// asked about it.
#include <gtest/gtest.h>

#include "app/records/balances/reason_policy.h"
#include "records/support/accrual_data.h"

namespace holvane::recordstest {
namespace {

// Builds three employees who differ in their policy alone and checks that one TReasonPolicy,
// handed to several questions, answers as a lookup by key does. Where no policy can be used, Get
// gives null and the kind of year falls back to calendar.
TEST_F(AccrualTest, OneReadPolicyAnswersTheKindOfYearAndTheHoursAtEveryDate) {
    TAccrualCase anniversary;
    anniversary.Start = D(2005, 6, 1);
    anniversary.AccrualCode = "A";
    AddCase(101, anniversary);
    TAccrualCase withoutBands = anniversary;
    withoutBands.Bands.clear();
    AddCase(102, withoutBands);
    TAccrualCase withoutPolicy = anniversary;
    withoutPolicy.HasPolicy = false;
    AddCase(103, withoutPolicy);

    auto employee = Prepared(101);
    TReasonPolicy policy(*employee, 101);
    // The address is kept to show at the end that the questions in between caused no second read.
    const TBenefitRecClass* read = policy.Get();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(employee->GetBenefitYearType(policy), "Anniv");
    for (const rtl::TDateTime asOf : {D(2006, 3, 15), D(2007, 7, 20)}) {
        const float alone = employee->CalcAvailableHours(101, false, asOf);
        // Copied at once, because the next calculation overwrites CarriedOverHours.
        const float carriedAlone = employee->CarriedOverHours;
        EXPECT_FLOAT_EQ(employee->CalcAvailableHours(policy, false, asOf), alone);
        EXPECT_FLOAT_EQ(employee->CarriedOverHours, carriedAlone);
    }
    EXPECT_EQ(policy.Get(), read) << "read once and kept";

    // Employee 102 has a policy with code A but no bands, and still counts as having none: the
    // answer is Cal, not Anniv.
    for (const int32_t key : {102, 103}) {
        auto other = Prepared(key);
        TReasonPolicy none(*other, key);
        EXPECT_EQ(none.Get(), nullptr) << key;
        EXPECT_EQ(other->GetBenefitYearType(none), "Cal") << key;
    }
}

}  // namespace
}  // namespace holvane::recordstest
