/*
 * Stores which policy an employee has for a reason, and moves that row to and from the delete
 * twin. EmpID and ReasonID are set by the caller and find the row in each operation, while
 * loadedPolicyID_ only tells Save whether a row was read. Deletion and restore empty the object
 * and reset its key on success, so one object can serve many rows if it is aimed again each time.
 */
#include "app/records/benefits/emp_benefit_policy_record.h"

#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

TEmpBenefitPolicyRecClass::TEmpBenefitPolicyRecClass() {
    SetRecordDesc("Employee Benefit Policy");
    SetDataSetName("tblEmpBenefit");
    Clear();
}

void TEmpBenefitPolicyRecClass::Clear() {
    TSQLRecClass::Clear();
    policyID_ = 0;
    loadedPolicyID_ = 0;
}

void TEmpBenefitPolicyRecClass::SetPolicyID(int32_t value) {
    if (value != policyID_) SetModifiedFlag(true);
    policyID_ = value;
}

// The labels are passed in because the messages word the same key differently: for employee 7 and
// reason 2, Restore gets "for Employee ID 7 and Reason ID 2."
std::string TEmpBenefitPolicyRecClass::KeyText(const char* empName, const char* reasonName) const {
    return std::string("for ") + empName + " " + std::to_string(EmpID) + " and " + reasonName + " " +
           std::to_string(ReasonID) + ".";
}

void TEmpBenefitPolicyRecClass::Load() {
    Clear();
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record " +
                                KeyText("EmpID", "ReasonID"));
    // Both take the stored number, but SetPolicyID later changes only policyID_, so
    // loadedPolicyID_ goes on showing that a row exists.
    policyID_ = loadedPolicyID_ = live.FieldByName("PolicyID").AsInteger();
    ReadLockedBy();
}

bool TEmpBenefitPolicyRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    try {
        // A loaded policy other than 0 asks for the existing row; 0 leads to an append.
        if (!OpenRowForSave(user, loadedPolicyID_ != 0, true)) return false;
        live.FieldByName("EmpID").SetAsInteger(EmpID);
        live.FieldByName("ReasonID").SetAsInteger(ReasonID);
        live.FieldByName("PolicyID").SetAsInteger(policyID_);
        PostSavedRow();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        // A failed post leaves no pending append or edit behind for the next
        // operation on the table.
        CancelLiveEdit();
        ShowRecordWarning(" save error", "The following error occurred saving the " + RecordDesc() +
                                             " record: " + std::string(msg::kParagraph) +
                                             EngineErrorText(error) + ".");
        return false;
    }
}

void TEmpBenefitPolicyRecClass::ReplaceDeletedTwin() {
    zeltra::TZELTRATable& twin = *TwinTable();
    if (FindOnPrimary(twin, RowKey())) {
        twin.Edit();
        twin.FieldByName("PolicyID").SetAsInteger(policyID_);
        twin.Post();
    }
    // The row is searched again by key before it is deleted, and nothing happens if it is already
    // gone.
    if (FindLiveRow()) LiveTable()->Delete();
}

bool TEmpBenefitPolicyRecClass::Delete(const std::string& user) {
    // The key alone finds the row, so the object need not be loaded first; the cascade from a
    // benefit policy sets just EmpID and ReasonID.
    if (!FindLiveRow())
        throw ERecNotFoundError("Could not locate " + RecordDesc() + " record " +
                                KeyText("EmpID", "ReasonID"));
    const bool deleted = MoveRow(TRowMove::ToTwin, user,
                                 {.OnDuplicate =
                                      [this] {
                                          ReplaceDeletedTwin();
                                          return false;
                                      },
                                  .RaiseEngineError = true});
    if (!deleted) return false;
    Clear();
    // Clear keeps the key, so both halves are reset here, and a caller looping with one object
    // must set them for each row.
    EmpID = 0;
    ReasonID = 0;
    return true;
}

bool TEmpBenefitPolicyRecClass::Restore(const std::string& user) {
    if (!FindOnPrimary(*TwinTable(), RowKey()))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record " +
                                     KeyText("Employee ID", "Reason ID"));
    if (!MoveRow(TRowMove::FromTwin, user)) return false;
    Clear();
    EmpID = 0;
    ReasonID = 0;
    return true;
}

}  // namespace holvane
