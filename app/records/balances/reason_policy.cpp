/*
 * Resolves the policy in two steps, first its number and then its record. The constructor copies
 * only the two keys, so the database is not touched until Get is called.
 */
#include "app/records/balances/reason_policy.h"

#include "app/records/benefits/benefit_policy_lists.h"
#include "app/records/benefits/emp_benefit_policy_record.h"
#include "app/records/people/employee_record.h"
#include "app/records/record_errors.h"

namespace holvane {

namespace {

// The employee's own policy for the reason, else the reason's default.
int32_t PolicyNumber(int32_t empID, int32_t reasonID) {
    TEmpBenefitPolicyRecClass own;
    own.EmpID = empID;
    own.ReasonID = reasonID;
    try {
        own.Load();
        // An own record holding number 0 is returned as it is, and LoadPolicy then answers null
        // without trying the default.
        return own.PolicyID();
    } catch (const ERecNotFoundError&) {
        return GetDefaultPolicyID(reasonID);
    }
}

std::unique_ptr<TBenefitRecClass> LoadPolicy(int32_t policyID) {
    if (policyID == 0) return nullptr;
    auto policy = std::make_unique<TBenefitRecClass>();
    policy->PolicyID = policyID;
    try {
        policy->Load();
    } catch (const ERecNotFoundError&) {
        return nullptr;
    }
    return policy->DetailCount() > 0 ? std::move(policy) : nullptr;
}

}  // namespace

TReasonPolicy::TReasonPolicy(const TEmployeeRecClass& employee, int32_t reasonID)
    : empID_(employee.EmpID), reasonID_(reasonID) {}

TBenefitRecClass* TReasonPolicy::Get() {
    // A separate flag is needed because null is a valid result. It is set after the load, so a
    // throw lets the next Get try again.
    if (!read_) {
        policy_ = LoadPolicy(PolicyNumber(empID_, reasonID_));
        read_ = true;
    }
    return policy_.get();
}

}  // namespace holvane
