#pragma once
// The benefit policy by which one employee accrues one reason (table
// EmpBenefit, component "tblEmpBenefit"); without one the reason's default
// policy applies. The key (EmpID, ReasonID) never changes on save.
#include <cstdint>
#include <string>

#include "app/records/base/keyed_record.h"

namespace holvane {

class TEmpBenefitPolicyRecClass : public TKeyedRecClass {
public:
    TEmpBenefitPolicyRecClass();

    // Forgets the policy and the row it was read from; the key is kept.
    void Clear() override;
    // ERecNotFoundError when the employee has no policy of his own for the reason.
    void Load();
    bool Save(const std::string& user) override;
    // ERecNotFoundError when the row is gone; ERecDeleteFailedError after
    // an engine error was shown. When the twin already holds a deleted row
    // of the key, that row takes this PolicyID, the live row goes, and the
    // answer is False: the caller rolls back.
    bool Delete(const std::string& user) override;
    // ERecRestoreFailedError when the twin has no row of the key; the
    // duplicate error passes on.
    bool Restore(const std::string& user) override;

    int32_t PolicyID() const { return policyID_; }
    // A change marks the record modified; no row lock is taken.
    void SetPolicyID(int32_t value);
    int32_t LoadedPolicyID() const { return loadedPolicyID_; }

    int32_t EmpID = 0;
    int32_t ReasonID = 0;

protected:
    TRecordKey RowKey() const override { return {EmpID, ReasonID}; }

private:
    // "for EmpID 1 and ReasonID 2."
    std::string KeyText(const char* empName, const char* reasonName) const;
    // The twin row of the key takes this PolicyID; the live row is deleted.
    void ReplaceDeletedTwin();

    int32_t policyID_ = 0;
    int32_t loadedPolicyID_ = 0;
};

}  // namespace holvane
