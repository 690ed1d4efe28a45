/*
 * Keeps one time off entry, found by employee, date and reason, in step with its row in the live
 * table and with the twin table that receives deleted rows. The object holds the key as edited and
 * the key as loaded, so a changed date or reason still leads to the stored row. An entry is
 * deleted by moving its row to the twin and restored by moving it back. A global entry is never
 * moved for one employee: a pair of rows records his opt-out instead. Rows that cannot be found
 * raise exceptions, while engine errors are mostly shown to the user and answered with False.
 */
#include "app/records/time_off/holvane_record.h"

#include <optional>

#include "app/records/base/display_text.h"
#include "app/records/benefits/reason_lookup.h"
#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "app/records/base/transaction_guard.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

using msg::kParagraph;

constexpr const char* kAlreadyDeleted =
    "You have already deleted a Time Off record the same as this one.  This record cannot be deleted.";

TRecordKey EntryKey(int32_t empID, rtl::TDateTime weekDate, int32_t reasonID) {
    return {empID, dataset::Variant::FromDate(weekDate), reasonID};
}

// The fields of a row every kind of entry has, written into the current
// append or edit.
void WriteEntryFields(zeltra::TZELTRATable& table, int32_t empID, int32_t reasonID, rtl::TDateTime weekDate,
                      float hours, const char* recType) {
    // Comments are not written here: Save adds them itself, and the rows of an opt-out go without.
    table.FieldByName("EmpID").SetAsInteger(empID);
    table.FieldByName("ReasonID").SetAsInteger(reasonID);
    table.FieldByName("WeekDate").SetAsDateTime(weekDate);
    table.FieldByName("Hours").SetAsFloat(hours);
    table.FieldByName("RecType").SetAsString(recType);
}

// Meant for error paths where it is unknown which table failed: one whose Post succeeded is no
// longer in either state and is left alone.
void CancelPending(zeltra::TZELTRATable& table) {
    if (table.State() == dataset::TDataSetState::dsInsert || table.State() == dataset::TDataSetState::dsEdit)
        table.Cancel();
}

}  // namespace

THolvaneRecClass::THolvaneRecClass() {
    SetRecordDesc("Time Off");
    SetDataSetName("tblHolvane");
    Clear();
}

// The edited key (EmpID, weekDate_, reasonID_) is left standing, because Load clears first and
// then searches by it. Delete and the restores therefore set reasonID_ to 0 themselves.
void THolvaneRecClass::Clear() {
    TSQLRecClass::Clear();
    hours_ = 0;
    comments_.clear();
    recType_.clear();
    loadedReasonID_ = 0;
    loadedWeekDate_ = 0;
    reasonCached_ = false;
    reasonName_.clear();
    reasonColor_ = 0;
}

// If an entry was loaded with reason 2 and then changed to 3, this still gives 2, the key its row
// has until the save. EmpID has no loaded copy, so it must not be changed between Load and Save.
TRecordKey THolvaneRecClass::RowKey() const {
    return EntryKey(EmpID, loadedWeekDate_, loadedReasonID_);
}

std::string THolvaneRecClass::KeyText(rtl::TDateTime date, int32_t reasonID) const {
    return "for EmpID " + std::to_string(EmpID) + ", WeekDate " + ProgramDateText(date) + " and ReasonID " +
           std::to_string(reasonID) + ".";
}

// Like the other setters, marks the entry modified only on a real change; Save skips entries
// without one.
void THolvaneRecClass::SetReasonID(int32_t value) {
    if (value != reasonID_) SetModified(true);
    reasonID_ = value;
}

void THolvaneRecClass::SetWeekDate(rtl::TDateTime value) {
    if (value != weekDate_) SetModified(true);
    weekDate_ = value;
}

void THolvaneRecClass::SetHours(float value) {
    if (value != hours_) SetModified(true);
    hours_ = value;
}

void THolvaneRecClass::SetComments(const std::string& value) {
    if (value != comments_) SetModified(true);
    comments_ = value;
}

void THolvaneRecClass::Load() {
    // Without a reason there is no key to search by; the object stays as it is.
    if (reasonID_ == 0) return;
    // Cleared before the search, so that after a failed one no loaded key or old values remain.
    Clear();
    zeltra::TZELTRATable& live = *LiveTable();
    if (!FindOnPrimary(live, EntryKey(EmpID, weekDate_, reasonID_)))
        throw ERecNotFoundError("Could not locate the " + RecordDesc() + " record " +
                                KeyText(weekDate_, reasonID_));
    // Set only once the row is found: a loadedReasonID_ other than 0 is what tells Save that the
    // entry already has a row.
    loadedReasonID_ = reasonID_;
    loadedWeekDate_ = weekDate_;
    hours_ = static_cast<float>(live.FieldByName("Hours").AsFloat());
    comments_ = live.FieldByName("Comments").AsString();
    recType_ = live.FieldByName("RecType").AsString();
    ReadLockedBy();
}

bool THolvaneRecClass::Save(const std::string& user) {
    if (!Modified()) return true;
    zeltra::TZELTRATable& live = *LiveTable();
    try {
        // An entry that was loaded has its row edited; one that was not gets a new row.
        if (!OpenRowForSave(user, loadedReasonID_ != 0, true)) return false;
        // The kind follows from EmpID and not from recType_, so a new entry needs no kind set
        // beforehand.
        WriteEntryFields(live, EmpID, reasonID_, weekDate_, hours_, EmpID != 0 ? "E" : "G");
        live.FieldByName("Comments").SetAsString(comments_);
        PostSavedRow();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        // The pending row is dropped before anything is shown or thrown, so the shared component
        // is not left in the middle of an edit.
        CancelLiveEdit();
        // A duplicate key is thrown and not shown here, so THolvaneListClass::SaveAll can undo the
        // whole list before its caller hears of it. Other engine errors are shown at once and
        // answered with False.
        if (error.ErrorCode == zeltra::ZELTRA_KEYVIOL)
            throw EDuplicateHVKeyError(
                EmpID != 0 ? "A Time Off entry already exists for this Employee for this Date and Reason." +
                                 std::string(kParagraph) +
                                 "Please select the employee again and make changes to the existing entry."
                           : "A Global Time Off entry already exists for this Date and Reason." +
                                 std::string(kParagraph) +
                                 "Please select the entries again and make changes to the new entry.");
        ShowSaveError(error);
        return false;
    }
}

void THolvaneRecClass::ShowSaveError(const zeltra::EZELTRAEngineError& error) const {
    ShowRecordWarning(" save error",
                      "The following error occurred saving the record: " + EngineErrorText(error) +
                          std::string(kParagraph) + "The record was NOT saved.");
}

bool THolvaneRecClass::Delete(const std::string& user) {
    // The row is sought by the key it was loaded with, so unsaved changes to date or reason do not
    // matter.
    if (!FindLiveRow())
        throw ERecDeleteFailedError("Could not locate " + RecordDesc() + " record " +
                                    KeyText(loadedWeekDate_, loadedReasonID_));
    // The handler runs when the twin already holds a row of this key; its False gives up the move,
    // and the live row stays.
    const bool deleted = MoveRow(TRowMove::ToTwin, user, {.OnDuplicate = [this] {
                                     ShowRecordWarning(" delete error", kAlreadyDeleted);
                                     return false;
                                 }});
    if (!deleted) return false;
    Clear();
    // With no reason left, a later Load on this object does nothing instead of searching for the
    // deleted row.
    reasonID_ = 0;
    return true;
}

bool THolvaneRecClass::Restore(const std::string& user) {
    // Searches by the key the caller set, not a loaded one: the row is in the twin, where Load
    // does not look.
    if (!FindOnPrimary(*TwinTable(), EntryKey(EmpID, weekDate_, reasonID_)))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record " +
                                     KeyText(weekDate_, reasonID_));
    // Here a duplicate means that an entry with the same key was entered again in the live table
    // after the deletion.
    const bool restored =
        MoveRow(TRowMove::FromTwin, user, {.OnDuplicate = [this] {
                    ShowRecordWarning(" restore error",
                                      "The selected " + RecordDesc() +
                                          " record has already been re-created.  This record can not be "
                                          "restored.");
                    return false;
                }});
    if (!restored) return false;
    Clear();
    reasonID_ = 0;
    return true;
}

// For employee 7 the twin gets a "G" row under 7, which the list of deleted entries offers for
// restoring, and the live table gets a "D" row under -7, which LoadGlobalRemovals reads. The
// global row under 0 is untouched, so other employees still have it. The date, reason and hours
// come from this object, which must hold the global entry.
bool THolvaneRecClass::DeleteGlobalForEmployee(const std::string&, int32_t empID) {
    zeltra::TZELTRATable& live = *LiveTable();
    zeltra::TZELTRATable& twin = *TwinTable();
    // Optional, so that a failure to begin has its own message and the catch below can end the
    // transaction early.
    std::optional<TTransactionGuard> guard;
    try {
        guard.emplace(live.Database(), twin.Database());
    } catch (const zeltra::EZELTRAEngineError& error) {
        ShowRecordWarning(" delete error", "The following error occurred deleting the " + RecordDesc() +
                                               " record: " + std::string(kParagraph) +
                                               EngineErrorText(error) + ".");
        return false;
    }
    try {
        twin.Append();
        WriteEntryFields(twin, empID, reasonID_, weekDate_, hours_, "G");
        twin.Post();
        live.Append();
        WriteEntryFields(live, -empID, reasonID_, weekDate_, hours_, "D");
        live.Post();
        guard->Commit();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        // Pending rows are cancelled while the transaction is still open; then it is ended, before
        // the warning is shown.
        CancelPending(twin);
        CancelPending(live);
        guard.reset();
        ShowRecordWarning(" delete error",
                          error.ErrorCode == zeltra::ZELTRA_KEYVIOL
                              ? std::string(kAlreadyDeleted)
                              : "The following error occurred deleting the Global Time Off record for this "
                                "employee: " +
                                    EngineErrorText(error) + std::string(kParagraph) +
                                    "The record has NOT been deleted.");
        return false;
    }
}

// Undoes DeleteGlobalForEmployee by deleting both of its rows. EmpID must be the employee's own
// positive key, since the live row is sought under -EmpID.
bool THolvaneRecClass::RestoreGlobalForEmployee() {
    zeltra::TZELTRATable& live = *LiveTable();
    zeltra::TZELTRATable& twin = *TwinTable();
    if (!FindOnPrimary(twin, EntryKey(EmpID, weekDate_, reasonID_)))
        throw ERecRestoreFailedError("Could not locate " + RecordDesc() + " record " +
                                     KeyText(weekDate_, reasonID_));
    try {
        TTransactionGuard guard(live.Database(), twin.Database());
        // Deletes the row found above, so the twin's cursor must not move in between.
        twin.Delete();
        // If the opt-out row is missing, the exception leaves the scope before Commit, and the
        // twin's row is not given up alone.
        if (!FindOnPrimary(live, EntryKey(-EmpID, weekDate_, reasonID_)))
            throw ERecRestoreFailedError("Could not locate the deleted Global Time Off record " +
                                         KeyText(weekDate_, reasonID_));
        live.Delete();
        guard.Commit();
    } catch (const zeltra::EZELTRAEngineError& error) {
        ShowRecordWarning(
            " restore error",
            "The following error occurred restoring the Global Time Off record for this Employee: " +
                std::string(kParagraph) + EngineErrorText(error) + ".");
        return false;
    }
    Clear();
    reasonID_ = 0;
    return true;
}

// Looked up at the first request for name or colour and kept until Clear, so entries that are
// never displayed cost no lookup.
void THolvaneRecClass::CacheReason() {
    if (reasonCached_) return;
    TReasonLook look = LookUpReason(reasonID_);
    reasonName_ = std::move(look.Name);
    reasonColor_ = look.Color;
    reasonCached_ = true;
}

// The reference is to the cached member, so a later Clear empties the text behind it.
const std::string& THolvaneRecClass::GetReasonName() {
    CacheReason();
    return reasonName_;
}

int32_t THolvaneRecClass::GetReasonColor() {
    CacheReason();
    return reasonColor_;
}

}  // namespace holvane
