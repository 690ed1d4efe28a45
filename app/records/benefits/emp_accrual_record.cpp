/*
 * Reads, writes, deletes and restores one employee's accrual start for a reason, and lists those
 * the user has deleted. Two reason keys run through it: reasonID_ is the one the caller asks for
 * or wants stored, loadedReasonID_ the one of the row last read. Load and Restore search by the
 * first, Save and Delete by the second, so a stored row must be loaded before it is changed or
 * deleted. None of the methods opens a transaction guard, so a caller that needs several changes
 * to stand or fall together has to provide one.
 */
#include "app/records/benefits/emp_accrual_record.h"

#include "app/records/base/display_text.h"
#include "app/records/benefits/reason_lookup.h"
#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "app/records/base/statement_text.h"
#include "app/records/data/table_registry.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

TEmpAccrualRecClass::TEmpAccrualRecClass() {
    SetRecordDesc("Benefit Accrual Start");
    SetDataSetName("tblEmpAccrual");
    Clear();
}

void TEmpAccrualRecClass::Clear() {
    TSQLRecClass::Clear();
    // 0 detaches the object from its row. reasonID_ is left alone because Load clears first and
    // then searches by it.
    loadedReasonID_ = 0;
    accrualDate_ = 0;
    accruedHours_ = 0;
}

void TEmpAccrualRecClass::SetReasonID(int32_t value) {
    if (value != reasonID_) SetModifiedFlag(true);
    reasonID_ = value;
}

void TEmpAccrualRecClass::SetAccrualDate(rtl::TDateTime value) {
    if (value != accrualDate_) SetModifiedFlag(true);
    accrualDate_ = value;
}

void TEmpAccrualRecClass::SetAccruedHours(float value) {
    if (value != accruedHours_) SetModifiedFlag(true);
    accruedHours_ = value;
}

std::string TEmpAccrualRecClass::ReasonName() const {
    return LookUpReason(reasonID_).Name;
}

void TEmpAccrualRecClass::Load() {
    Clear();
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindOnPrimary(live, {EmpID, reasonID_}))
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record for EmployeeID " +
                                std::to_string(EmpID) + " and ReasonID " + std::to_string(reasonID_) + ".");
    // Set only once the row is found, so a failed Load leaves the object unattached.
    loadedReasonID_ = reasonID_;
    const dataset::TField& date = live.FieldByName("AccrualDate");
    // A null date becomes 0, the same value Clear leaves.
    accrualDate_ = date.IsNull() ? 0 : date.AsDateTime();
    // The field gives a wider number than the member holds, so hours are kept to float precision.
    accruedHours_ = static_cast<float>(live.FieldByName("AccruedHours").AsFloat());
    ReadLockedBy();
}

bool TEmpAccrualRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    try {
        // The row is looked up by the loaded key while the new one is written below: loaded as (7,
        // 2) and set to reason 3, row (7, 2) becomes (7, 3). With nothing loaded a new row is
        // appended.
        if (!OpenRowForSave(user, loadedReasonID_ != 0, true)) return false;
        live.FieldByName("EmpID").SetAsInteger(EmpID);
        live.FieldByName("ReasonID").SetAsInteger(reasonID_);
        live.FieldByName("AccrualDate").SetAsDateTime(accrualDate_);
        live.FieldByName("AccruedHours").SetAsFloat(accruedHours_);
        PostSavedRow();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        // Takes the table out of its append or edit state, so the next operation does not meet a
        // half-written row.
        CancelLiveEdit();
        ShowRecordWarning(" save error",
                          "The following error occurred saving the record: " + EngineErrorText(error) +
                              std::string(msg::kParagraph) + "The record was NOT saved.");
        return false;
    }
}

bool TEmpAccrualRecClass::Delete(const std::string& user) {
    // FindLiveRow goes by the loaded key, so the row that was read is deleted even if SetReasonID
    // has been called since. With nothing loaded no row is touched and the answer is still True.
    if (loadedReasonID_ != 0) {
        if (!FindLiveRow())
            throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record for Employee ID " +
                                        std::to_string(EmpID) + " and Reason ID " +
                                        std::to_string(loadedReasonID_) + ".");
        const bool deleted =
            MoveRow(TRowMove::ToTwin, user, {.OnDuplicate = [this] {
                        ShowRecordWarning(" delete error", "You have already deleted a " + RecordDesc() +
                                                               " record for " + ReasonName() +
                                                               ".  This record cannot be deleted.");
                        return false;
                    }});
        // A move that did not happen leaves key and data in the object.
        if (!deleted) return false;
    }
    Clear();
    EmpID = 0;
    return true;
}

bool TEmpAccrualRecClass::Restore(const std::string& user) {
    // RowKey would not do here: on an object that was never loaded it gives (EmpID, 0), while the
    // wanted reason is in reasonID_.
    if (!FindOnPrimary(*TwinTable(), {EmpID, reasonID_}))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record for Employee ID " +
                                     std::to_string(EmpID) + " and Reason ID " + std::to_string(reasonID_) +
                                     ".");
    const bool restored =
        MoveRow(TRowMove::FromTwin, user, {.OnDuplicate = [this] {
                    ShowRecordWarning(" restore error",
                                      "The " + ReasonName() + " " + RecordDesc() +
                                          " record has already been re-created.  This record can not be "
                                          "restored.");
                    return false;
                }});
    if (!restored) return false;
    Clear();
    EmpID = 0;
    return true;
}

void FillDeletedAccrualList(IListSink& list) {
    zeltra::TZELTRATable& twin = *FindTableComponent("tblEmpAccrualDelete");
    twin.SetFilterText(FilterDeletedByUser());
    twin.SetFiltered(true);
    twin.Refresh();
    // Emptied before the walk, so filling the same list twice does not repeat its rows.
    list.Clear();
    for (twin.First(); !twin.Eof(); twin.Next()) {
        const int32_t reasonID = twin.FieldByName("ReasonID").AsInteger();
        const std::optional<TReasonLook> reason = FindReason(reasonID);
        if (!reason) continue;
        const dataset::TField& date = twin.FieldByName("AccrualDate");
        list.Add(reason->Name + "|" + ProgramDateText(date.IsNull() ? 0 : date.AsDateTime()) + "|" +
                     HourText(twin.FieldByName("AccruedHours").AsFloat()),
                 reasonID);
    }
}

}  // namespace holvane
