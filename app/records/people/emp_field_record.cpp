/*
 * Saves, deletes and restores one custom value of one employee, addressed by EmpID and FieldID
 * together. Deleting moves the row to the twin table and restoring moves it back, with no cascade
 * since nothing hangs on such a row. Only Save catches engine errors; those raised in Delete and
 * Restore go on to the caller.
 */
#include "app/records/people/emp_field_record.h"

#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

TEmpFieldRecClass::TEmpFieldRecClass() {
    SetRecordDesc("Custom Employee Data");
    SetDataSetName("tblEmpField");
    Clear();
}

void TEmpFieldRecClass::Clear() {
    TSQLRecClass::Clear();
    FieldValue.clear();
}

bool TEmpFieldRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    try {
        if (!OpenRowForSave(user, true, false)) return false;
        // Both key fields are written along with the value, because the row may have just been
        // created.
        live.FieldByName("EmpID").SetAsInteger(EmpID);
        live.FieldByName("FieldID").SetAsInteger(FieldID);
        live.FieldByName("FieldValue").SetAsString(FieldValue);
        PostSavedRow();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        // The pending edit is dropped before the warning is shown, so the table is not left in the
        // middle of an edit.
        CancelLiveEdit();
        ShowRecordWarning(" save error", "The following error occurred updating the " + RecordDesc() +
                                             " record: " + std::string(msg::kParagraph) +
                                             EngineErrorText(error) + ".");
        return false;
    }
}

bool TEmpFieldRecClass::Delete(const std::string& user) {
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record for EmpID " +
                                    std::to_string(EmpID) + " and FieldID " + std::to_string(FieldID) + ".");
    if (!MoveRow(TRowMove::ToTwin, user)) return false;
    Clear();
    // Only FieldID is reset. With EmpID still set, the next value of the same employee needs just
    // a new FieldID.
    FieldID = 0;
    return true;
}

bool TEmpFieldRecClass::Restore(const std::string& user) {
    // Looks in the twin by the same two-part key that the live row had, so EmpID and FieldID must
    // both be set before the call.
    if (!FindOnPrimary(*TwinTable(), RowKey()))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for Employee ID " +
                                     std::to_string(EmpID) + " and Field ID " + std::to_string(FieldID) +
                                     ".");
    if (!MoveRow(TRowMove::FromTwin, user)) return false;
    Clear();
    FieldID = 0;
    return true;
}

}  // namespace holvane
