/*
 * Keeps a reason's fields in memory, gives them their defaults and fills them from the live row
 * that ReasonID finds. Loading clears first, so a failed load leaves the defaults beside the key
 * asked for.
 */
#include "app/records/benefits/reason_record.h"

#include "app/records/record_errors.h"
#include "engine/components/table_component.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

TReasonRecClass::TReasonRecClass() {
    SetRecordDesc("Reason");
    SetDataSetName("tblReasons");
    Clear();
}

void TReasonRecClass::Clear() {
    TSQLRecClass::Clear();
    Reason.clear();
    ReasonCode.clear();
    ActiveFlag = true;
    PaidFlag = false;
    OvertimeFlag = false;
    policyFlag_ = false;
    DisplayColor = kWindowTextColor;
}

void TReasonRecClass::SetPolicyFlag(bool value) {
    // Compared before the assignment, so setting the same value leaves an unmodified record as it
    // was.
    if (value != policyFlag_) SetModified(true);
    policyFlag_ = value;
}

void TReasonRecClass::Load() {
    if (ReasonID == 0) return;
    // Must keep ReasonID, because the row search that follows takes its key from it.
    Clear();
    zeltra::TZELTRATable& table = *LiveTable();
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record for ReasonID " +
                                std::to_string(ReasonID) + ".");
    Reason = table.FieldByName("Reason").AsString();
    ReasonCode = table.FieldByName("ReasonCode").AsString();
    ActiveFlag = table.FieldByName("ActiveFlag").AsBoolean();
    PaidFlag = table.FieldByName("PaidFlag").AsBoolean();
    OvertimeFlag = table.FieldByName("OvertimeFlag").AsBoolean();
    // Set directly, since SetPolicyFlag would mark a record just read as modified.
    policyFlag_ = table.FieldByName("PolicyFlag").AsBoolean();
    DisplayColor = table.FieldByName("DisplayColor").AsInteger();
    ReadLockedBy();
}

}  // namespace holvane
