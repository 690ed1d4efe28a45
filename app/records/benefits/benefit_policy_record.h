#pragma once
// A benefit policy: how employees earn time off for one reason. A kind of
// benefit year (AccrualCode "C", "A" or "U"), two rule codes, and its bands
// by months of service, which the policy owns and loads, saves, deletes and
// restores with itself. One policy of a reason is its default, given to
// employees without a policy of their own; a reason's only policy counts as
// its default when loaded.
//
// Saving rewrites the bands as a whole, takes the default mark from the
// reason's other policies when this one is the default, and switches the
// reason on (PolicyFlag) inside the same transaction. The user's own
// deletion needs BenefitPolicy to itself; a deletion cascaded from a reason
// runs inside the reason's. A deletion moves the bands with the policy's
// tag and the employees' policies of it with "B" + PolicyID into the twins;
// the restore brings back the bands (by key, whatever their tag) and only
// those employee policies.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/records/benefits/benefit_detail_record.h"
#include "app/records/base/cascading_record.h"
#include "platform/rtl/exceptions.h"

namespace holvane {

// A policy name already used in its reason, whatever the letter case.
class EDupPolicyNameError : public rtl::Exception {
public:
    using rtl::Exception::Exception;
};

class TBenefitRecClass : public TCascadingRecClass {
public:
    TBenefitRecClass();

    // The defaults and no bands; PolicyID is kept.
    void Clear() override;
    // Reads the policy, counts its reason's policies and loads its bands (an
    // incomplete band list is emptied). Raises ERecNotFoundError.
    void Load();
    bool Save(const std::string& user) override;
    // False after telling the user why; ERecDeleteFailedError for a failure
    // the caller reports (the text says what happened).
    bool Delete(const std::string& user) override;
    bool Restore(const std::string& user) override;
    bool Lock(const std::string& user) override;
    bool Unlock(const std::string& user) override;

    bool LoadDetails();
    // Replaces the stored bands by the list.
    bool SaveDetails(const std::string& user);
    bool DeleteDetails(const std::string& user);
    bool RestoreDetails(const std::string& user);

    int32_t DetailCount() const { return static_cast<int32_t>(details_.size()); }
    TBenefitDetailRecClass& GetDetail(int32_t index) { return *details_.at(static_cast<std::size_t>(index)); }
    // The policy owns the band from now on.
    bool AddDetail(std::unique_ptr<TBenefitDetailRecClass> band);
    void ClearDetails() { details_.clear(); }
    bool DetailsModified() const;
    // The last band in list order with StartMonths <= Months < EndMonths;
    // null when none holds.
    const TBenefitDetailRecClass* FindDetail(int32_t months) const;

    int32_t ReasonID() const { return reasonID_; }
    void SetReasonID(int32_t value);
    const std::string& PolicyName() const { return policyName_; }
    void SetPolicyName(const std::string& value);
    bool DefaultPolicy() const { return defaultPolicy_; }
    void SetDefaultPolicy(bool value);
    const std::string& AccrualCode() const { return accrualCode_; }
    void SetAccrualCode(const std::string& value);
    const std::string& ValidateCode() const { return validateCode_; }
    void SetValidateCode(const std::string& value);

    int32_t PolicyID = 0;
    // The policies of the same reason, counted by Load; not stored.
    int32_t PolicyCount = 0;
    std::string RateIncrease;

protected:
    TRecordKey RowKey() const override { return {PolicyID}; }

private:
    // The policy's row written after its position for an append or edit.
    void WriteRow();
    // The deletion inside its transactions.
    bool RunDelete(const std::string& user);
    // The band list made of the policy's bands in the twin, to restore.
    void TakeDeletedBands(const std::string& deletedName);
    bool ChangeLock(const std::string& user, bool lock);
    // The employees' policies of this policy into the twin under "B" + PolicyID.
    bool DeleteEmployeePolicies(const std::string& user);
    bool RestoreEmployeePolicies(const std::string& user);

    int32_t reasonID_ = 0;
    std::string policyName_;
    bool defaultPolicy_ = false;
    std::string accrualCode_;
    std::string validateCode_;
    std::vector<std::unique_ptr<TBenefitDetailRecClass>> details_;
};

}  // namespace holvane
