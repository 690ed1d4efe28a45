// A reason's benefit set-up follows its PolicyFlag when the flag's change is
// saved. Switching on gives the reason policies again (those switched off
// earlier in the run when it has none, else a new standard policy), a policy
// to every eligible employee without one and an accrual start to every
// employee without one. Switching off moves the reason's policies (with
// their bands and the employees' policies of them) and all of its accrual
// starts into the twins under "X" + ReasonID, where a later switch-on in the
// same run finds them.
#include <memory>
#include <utility>
#include <vector>

#include "app/records/benefits/benefit_policy_record.h"
#include "app/records/benefits/emp_accrual_record.h"
#include "app/records/benefits/emp_benefit_policy_record.h"
#include "app/records/benefits/reason_cascades.h"
#include "app/records/benefits/reason_record.h"
#include "app/records/record_errors.h"
#include "app/records/base/scratch_query.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "app/records/table_state_guards.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/user_notices.h"
#include "engine/components/query_component.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

// 80 years of service: the standard policy's one band holds for everyone.
constexpr int32_t kStandardBandEndMonths = 960;

zeltra::TZELTRATable& Component(const char* name) {
    return *FindTableComponent(name);
}

std::unique_ptr<TBenefitRecClass> StandardPolicy(int32_t reasonID) {
    auto policy = std::make_unique<TBenefitRecClass>();
    policy->SetReasonID(reasonID);
    policy->SetPolicyName("Standard Policy");
    policy->SetDefaultPolicy(true);
    policy->SetAccrualCode("C");
    policy->SetValidateCode("Y");
    auto band = std::make_unique<TBenefitDetailRecClass>();
    band->SetStartMonths(0);
    band->SetDisplayStartPeriod("M");
    band->SetEndMonths(kStandardBandEndMonths);
    band->SetDisplayEndPeriod("Y");
    policy->AddDetail(std::move(band));
    return policy;
}

// The reason's policies in table order: the last marked default, else the
// last one; 0 when it has none.
int32_t PolicyForEmployees(int32_t reasonID) {
    zeltra::TZELTRATable& policies = Component("tblBenefit");
    TTableViewGuard view(policies);
    ApplyFilter(policies, FilterColumnEquals("ReasonID", reasonID));
    policies.Refresh();
    int32_t last = 0, lastDefault = 0;
    for (policies.First(); !policies.Eof(); policies.Next()) {
        last = policies.FieldByName("PolicyID").AsInteger();
        if (policies.FieldByName("DefaultPolicy").AsBoolean()) lastDefault = last;
    }
    return lastDefault != 0 ? lastDefault : last;
}

bool HasPolicies(int32_t reasonID) {
    zeltra::TZELTRATable& policies = Component("tblBenefit");
    TTableViewGuard view(policies);
    ApplyFilter(policies, FilterColumnEquals("ReasonID", reasonID));
    policies.First();
    return !policies.Eof();
}

// A restore that cannot find its row is told under the reason's caption.
bool RestoreSwitchedOff(const std::function<bool()>& restore) {
    try {
        return restore();
    } catch (const ERecRestoreFailedError& error) {
        ShowNotice("Reason restore error", error.what(), TNoticeKind::Warning);
        return false;
    }
}

// An employee who has a policy for the reason keeps it.
bool GivePolicyToEligibleEmployees(int32_t reasonID, int32_t policyID, const std::string& user) {
    std::vector<int32_t> eligible;
    {
        zeltra::TZELTRATable& employees = Component("tblEmps");
        TTableViewGuard view(employees);
        ApplyFilter(employees, "EligibleFlag = True");
        employees.Refresh();
        for (employees.First(); !employees.Eof(); employees.Next())
            eligible.push_back(employees.FieldByName("EmpID").AsInteger());
    }
    for (const int32_t empID : eligible) {
        TEmpBenefitPolicyRecClass employeePolicy;
        employeePolicy.EmpID = empID;
        employeePolicy.ReasonID = reasonID;
        try {
            employeePolicy.Load();
        } catch (const ERecNotFoundError&) {
            employeePolicy.SetPolicyID(policyID);
            if (!employeePolicy.Save(user)) return false;
        }
    }
    return true;
}

// Every employee without an accrual start for the reason, eligible or not,
// accrues from his start date with nothing at the start.
bool AddMissingAccrualStarts(int32_t reasonID, const std::string& user) {
    TScratchQuery query(Component("tblEmpAccrual"));
    zeltra::TZELTRAQuery& rows = query.Open(
        "select EmpID, StartDate from Employee where EmpID not in (select EmpID from EmpAccrual "
        "where ReasonID = " +
        SqlInteger(reasonID) + ")");
    for (rows.First(); !rows.Eof(); rows.Next()) {
        TEmpAccrualRecClass start;
        start.EmpID = rows.FieldByName("EmpID").AsInteger();
        start.SetReasonID(reasonID);
        start.SetAccrualDate(rows.FieldByName("StartDate").AsDateTime());
        start.SetAccruedHours(0);
        if (!start.Save(user)) return false;
    }
    return true;
}

bool SwitchOn(int32_t reasonID, const std::string& user) {
    const TCascadeTag tag{TCascadeKind::PoliciesOff, reasonID};
    // The policies switched off earlier in the run come back only to a
    // reason that has none meanwhile.
    if (!HasPolicies(reasonID) && !RestoreSwitchedOff([&] { return RestoreTaggedPolicies(tag, user); }))
        return false;
    if (!RestoreSwitchedOff([&] { return RestoreTaggedAccrualStarts(tag, user); })) return false;
    int32_t policyID = PolicyForEmployees(reasonID);
    if (policyID == 0) {
        const std::unique_ptr<TBenefitRecClass> standard = StandardPolicy(reasonID);
        if (!standard->Save(user)) return false;
        policyID = standard->PolicyID;
    }
    return GivePolicyToEligibleEmployees(reasonID, policyID, user) && AddMissingAccrualStarts(reasonID, user);
}

bool SwitchOff(int32_t reasonID, const std::string& user) {
    const TCascadeTag tag{TCascadeKind::PoliciesOff, reasonID};
    TScratchQuery query(Component("tblBenefit"));
    zeltra::TZELTRAQuery* policies = nullptr;
    try {
        policies = &query.Open("Select PolicyID from BenefitPolicy where ReasonID = " + SqlInteger(reasonID));
    } catch (const zeltra::EZELTRAEngineError& error) {
        ShowNotice("Benefit Policy record error",
                   "The following error occurred obtaining the Policy records for this reason: " +
                       std::to_string(error.ErrorCode) + " - " + error.what() +
                       "\r\rThe record has NOT been updated.",
                   TNoticeKind::Warning);
        return false;
    }
    return DeleteTaggedPolicies(*policies, tag, user) &&
           DeleteTaggedAccrualStarts(
               query.Open("Select EmpID from EmpAccrual where ReasonID = " + SqlInteger(reasonID)), tag,
               user);
}

}  // namespace

bool TReasonRecClass::ApplyPolicyFlag(const std::string& user) {
    try {
        TTransactionGuard transactions(LiveTable()->Database(), TwinTable()->Database());
        if (!(PolicyFlag() ? SwitchOn(ReasonID, user) : SwitchOff(ReasonID, user))) return false;
        transactions.Commit();
        return true;
    } catch (const std::exception&) {
        // No exception leaves the switch; the guard has rolled back what it
        // started.
        return false;
    }
}

}  // namespace holvane
