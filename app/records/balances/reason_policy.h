#pragma once
// An employee's benefit policy for one reason as the balance operations use
// it: his own policy for the reason, else the reason's default. It is read
// on first use and kept, so that the questions asked together about one
// balance -- the kind of benefit year, the hours available at one date or
// at several -- read the policy and its bands once.
#include <cstdint>
#include <memory>

#include "app/records/benefits/benefit_policy_record.h"

namespace holvane {

class TEmployeeRecClass;

class TReasonPolicy {
public:
    TReasonPolicy(const TEmployeeRecClass& employee, int32_t reasonID);

    int32_t ReasonID() const { return reasonID_; }
    // Null for a policy that does not exist, number 0 included, and for one
    // without bands, which no walk could accrue on.
    TBenefitRecClass* Get();

private:
    // The employee's, kept: the policy is read on first use.
    int32_t empID_;
    int32_t reasonID_;
    bool read_ = false;
    std::unique_ptr<TBenefitRecClass> policy_;
};

}  // namespace holvane
