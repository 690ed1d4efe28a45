#pragma once
// A time-off reason: the kind of absence an entry, an accrual start or a
// benefit policy belongs to (table Reason, component "tblReasons").
#include <cstdint>
#include <string>

#include "app/records/keyed_record.h"

namespace holvane {

class TReasonRecClass : public TKeyedRecClass {
public:
    // The platform's window-text system colour: a reason drawn like text.
    static constexpr int32_t kWindowTextColor = static_cast<int32_t>(0xFF000008u);

    TReasonRecClass();

    // The defaults of a fresh reason; ReasonID is kept.
    void Clear() override;
    // Reads the row of ReasonID (nothing for 0); raises ERecNotFoundError
    // when there is none.
    void Load();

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
