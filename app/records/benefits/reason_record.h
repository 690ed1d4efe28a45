#pragma once
// A time-off reason: the kind of absence an entry, an accrual start or a
// benefit policy belongs to (table Reason, component "tblReasons").
#include <cstdint>
#include <string>

#include "app/records/base/cascading_record.h"

namespace holvane {

class TReasonRecClass : public TCascadingRecClass {
public:
    // The platform's window-text system colour: a reason drawn like text.
    static constexpr int32_t kWindowTextColor = static_cast<int32_t>(0xFF000008u);

    TReasonRecClass();

    // The defaults of a fresh reason; ReasonID is kept.
    void Clear() override;
    // Reads the row of ReasonID (nothing for 0); raises ERecNotFoundError
    // when there is none.
    void Load();

    // A changed PolicyFlag switches the reason's benefit set-up in the same
    // transaction. Raises EDupReasonDescError or EDupReasonCodeError after
    // rolling back; the record stays modified.
    bool Save(const std::string& user) override;
    // Needs the Reason table to itself; takes the reason's policies, accrual
    // starts and entries into the twins under "R" + ReasonID.
    bool Delete(const std::string& user) override;
    // Brings back the reason and exactly what its deletion took.
    bool Restore(const std::string& user) override;
    // Called by Save only, after the row with a changed PolicyFlag is
    // posted. No exception leaves it: any failure rolls back what it started
    // and answers False.
    bool ApplyPolicyFlag(const std::string& user);

    bool PolicyFlag() const { return policyFlag_; }
    // A change marks the record modified, which takes its row lock.
    void SetPolicyFlag(bool value);

    // 0 marks a reason not yet stored.
    int32_t ReasonID = 0;
    std::string Reason;
    std::string ReasonCode;
    bool ActiveFlag = true;
    bool PaidFlag = false;
    bool OvertimeFlag = false;
    int32_t DisplayColor = kWindowTextColor;

protected:
    TRecordKey RowKey() const override { return {ReasonID}; }

private:
    bool policyFlag_ = false;
};

}  // namespace holvane
