/*
 * Checks and moves the current row of a table component that is looked up by name on each call.
 * Lock writes the user into the row, and Save and Delete later compare the freshly read holder
 * with the user; Save here stores no fields, it only answers whether the record class may go on.
 * Delete and Restore are mirror images: copy the row by field name, post the copy, then remove the
 * original. Engine errors caught here end in a notice and False, except a key violation during a
 * move, which is thrown as a duplicate error for the caller to handle.
 */
#include "app/records/base/record_base.h"

#include "app/records/data/database_schema.h"
#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "app/records/data/table_registry.h"
#include "app/records/user_notices.h"
#include "app/ui/application_globals.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "engine/foundation/core/error_codes.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

namespace {

using msg::kParagraph;

// A null reads as an empty string, so the callers' empty() tests cover both a null and a blank
// holder.
std::string FieldText(const dataset::TField& field) {
    return field.IsNull() ? "" : field.AsString();
}

// Every field of Source but Skip into the field of the same name of Target's
// current record; a field Target lacks raises the framework's error.
void CopyFieldsByName(zeltra::TZELTRATable& source, zeltra::TZELTRATable& target, std::string_view skip) {
    // The loop follows the source's columns, so a column only the target has stays as Append left
    // it. Skip keeps the lock holder out of the twin and the cascade tag out of the live table.
    for (dataset::TField* field : source.Fields()) {
        if (field->FieldName() == skip) continue;
        dataset::TField& into = target.FieldByName(field->FieldName());
        if (field->IsNull())
            into.Clear();
        else
            into.SetAsVariant(field->AsVariant());
    }
}

// Abandons a pending append or edit left by a failed post.
void CancelPending(zeltra::TZELTRATable& table) {
    // The state test matters when the post went through and a later step failed: the table is then
    // no longer inserting or editing, and there is nothing to cancel.
    if (table.State() == dataset::TDataSetState::dsInsert || table.State() == dataset::TDataSetState::dsEdit)
        table.Cancel();
}

void ShowRecordNotice(std::string_view caption, const std::string& text) {
    ShowNotice(std::string(caption), text, TNoticeKind::Information, msg::kRecordHelpContext);
}

}  // namespace

// Resets only the object. A holder already written to the row stays there until Unlock, and the
// description, table name and cascade tag are kept.
void TSQLRecClass::Clear() {
    modified_ = false;
    lockedBy_.clear();
    readOnly_ = false;
}

// "*abc" gives the kAnotherUser text, "user7" comes back unchanged. The empty test must come
// first, as front() on an empty string is undefined.
std::string TSQLRecClass::GetHolderName(const std::string& lockedBy) {
    return !lockedBy.empty() && lockedBy.front() == '*' ? std::string(msg::kAnotherUser) : lockedBy;
}

// Only the step from unmodified to modified locks; repeating True or setting False leaves the
// table alone. The flag is set even if the lock was refused, and Save then turns the user down
// when it finds another holder.
void TSQLRecClass::SetModified(bool value) {
    if (value && !modified_) Lock(CurrentUser);
    modified_ = value;
}

zeltra::TZELTRATable* TSQLRecClass::LiveTable() const {
    return FindTableComponent(dataSetName_);
}

// For "tblBenefitDetail" this looks for "tblBenefitDetailDelete".
zeltra::TZELTRATable* TSQLRecClass::TwinTable() const {
    return FindTableComponent(dataSetName_ + "Delete");
}

// Answering with the user for a table without the column makes each holder comparison succeed, so
// such records save and delete without a lock, and Lock returns True before it writes anything.
std::string TSQLRecClass::CurrentHolder(zeltra::TZELTRATable& table, const std::string& user) {
    table.Refresh();
    const dataset::TField* field = table.FindField(kLockedByField);
    return field == nullptr ? user : FieldText(*field);
}

// True means stop. The operations ask this first because both table lookups are built on the name.
bool TSQLRecClass::MissingDataSetName(std::string_view caption, std::string_view tail) const {
    if (!dataSetName_.empty()) return false;
    ShowNotice(std::string(caption), std::string(msg::kNoDataSetName) + std::string(tail),
               TNoticeKind::Error);
    return true;
}

bool TSQLRecClass::Save(const std::string& user) {
    if (MissingDataSetName(msg::kInternalError, "")) return false;
    const std::string prefix = "An error occurred saving the " + recordDesc_ + " record.";
    const std::string holder = CurrentHolder(*LiveTable(), user);
    // A free row is refused too: saving needs the user's own lock to be still in the row, and an
    // empty holder shows that it is gone.
    if (holder.empty()) {
        ShowRecordNotice(msg::kSaveError, prefix + "  " + std::string(msg::kUnlockedByOther) +
                                              std::string(kParagraph) + std::string(msg::kSelectAgain));
        return false;
    }
    // A row held under the kUnknownUser name does not block anyone; it passes like the user's own
    // lock.
    if (holder == user || GetHolderName(holder) == msg::kUnknownUser) return true;
    ShowRecordNotice(msg::kSaveError, prefix + "  The record is locked by " + GetHolderName(holder) + "." +
                                          std::string(kParagraph) + "Please try your changes again later.");
    return false;
}

bool TSQLRecClass::Delete(const std::string& user) {
    if (MissingDataSetName(msg::kInternalError, "")) return false;
    const std::string prefix = "An error occurred deleting the " + recordDesc_ + " record.";
    zeltra::TZELTRATable& live = *LiveTable();
    zeltra::TZELTRATable& twin = *TwinTable();
    const std::string holder = CurrentHolder(live, user);
    if (holder.empty()) {
        ShowRecordNotice(msg::kDeleteError, prefix + " " + std::string(msg::kUnlockedByOther) +
                                                std::string(kParagraph) + std::string(msg::kSelectAgain));
        return false;
    }
    if (holder != user && GetHolderName(holder) != msg::kUnknownUser) {
        ShowRecordNotice(msg::kDeleteError, "The record is locked by " + GetHolderName(holder) + "." +
                                                std::string(kParagraph) +
                                                "Please try your delete again later.");
        return false;
    }
    // The copy is posted before the live row is deleted, so a refused copy leaves the live row
    // untouched. If the live delete fails instead, the twin's row is already posted, and it takes
    // the caller's transaction to undo it.
    try {
        twin.Append();
        CopyFieldsByName(live, twin, kLockedByField);
        dataset::TField& deletedBy = twin.FieldByName(kDeletedByField);
        // Null marks a row deleted directly, and a tag such as "E12" one taken along by its
        // parent. The filters in statement_text.cpp tell the two apart by this.
        if (deletedByTag_.empty())
            deletedBy.Clear();
        else
            deletedBy.SetAsString(deletedByTag_);
        twin.Post();
        live.Delete();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelPending(twin);
        // The twin already has a row with this key. This is thrown, not shown, after the append is
        // cancelled, so the caller gets the table out of insert state.
        if (error.ErrorCode == zeltra::ZELTRA_KEYVIOL) throw ERecDeleteDuplicateError();
        ShowNotice(std::string(msg::kDeleteError),
                   "The following error occurred deleting the " + recordDesc_ + " record: " + error.what() +
                       std::string(kParagraph) + "The record has NOT been deleted.",
                   TNoticeKind::Warning);
        return false;
    }
}

// No holder is checked, as the row to bring back is in the twin, which gets no lock holder from
// Delete. The user is therefore not needed.
bool TSQLRecClass::Restore(const std::string&) {
    if (MissingDataSetName(msg::kInternalErrorNoStop, "")) return false;
    zeltra::TZELTRATable& live = *LiveTable();
    zeltra::TZELTRATable& twin = *TwinTable();
    try {
        live.Append();
        CopyFieldsByName(twin, live, kDeletedByField);
        live.Post();
        // Comes last, so the deleted copy is still there if the live table refuses the row.
        twin.Delete();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelPending(live);
        if (error.ErrorCode == zeltra::ZELTRA_KEYVIOL) throw ERecRestoreDuplicateError();
        ShowNotice(std::string(msg::kRestoreError),
                   "The following error occurred restoring the " + recordDesc_ + " record: " + error.what() +
                       std::string(kParagraph) + "The record has NOT been restored.",
                   TNoticeKind::Warning);
        return false;
    }
}

bool TSQLRecClass::Lock(const std::string& user) {
    if (MissingDataSetName(msg::kInternalErrorNoStop, msg::kNotLocked)) return false;
    // After one refusal further attempts fail silently, so the user is not told again at each
    // change. Clear lifts this.
    if (readOnly_) return false;
    zeltra::TZELTRATable& live = *LiveTable();
    const std::string holder = CurrentHolder(live, user);
    if (holder == user) return true;
    // A holder equal to kNullText counts as free, just like an empty one.
    if (!holder.empty() && holder != msg::kNullText) {
        ShowRecordNotice(msg::kLockError,
                         "The " + recordDesc_ + " record is already locked by " + GetHolderName(holder) +
                             ".  You may view the information but may not save any changes." +
                             std::string(kParagraph) + "Please try your update again later.");
        readOnly_ = true;
        return false;
    }
    return WriteHolder(live, user, msg::kLockError, "locking", "The record was NOT locked.");
}

bool TSQLRecClass::Unlock(const std::string& user) {
    if (MissingDataSetName(msg::kInternalErrorNoStop, msg::kNotUnlocked)) return false;
    zeltra::TZELTRATable& live = *LiveTable();
    // Succeeds without writing when the row is free or someone else holds it, so another user's
    // lock is not removed.
    if (CurrentHolder(live, user) != user) return true;
    // The empty holder makes WriteHolder clear the column to null.
    return WriteHolder(live, "", msg::kUnlockError, "unlocking", "The record was NOT unlocked.");
}

bool TSQLRecClass::WriteHolder(zeltra::TZELTRATable& table, const std::string& holder,
                               std::string_view caption, std::string_view verb, std::string_view failure) {
    dataset::TField* field = table.FindField(kLockedByField);
    if (field == nullptr) return true;  // a table without the column: nothing to write
    try {
        table.Edit();
        if (holder.empty())
            field->Clear();
        else
            field->SetAsString(holder);
        table.Post();
        // Set only after the post, so a failed write leaves the member at its previous value.
        lockedBy_ = holder;
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelPending(table);
        ShowNotice(std::string(caption),
                   "The following error occurred " + std::string(verb) + " the " + recordDesc_ +
                       " record: " + error.what() + std::string(kParagraph) + std::string(failure),
                   TNoticeKind::Warning);
        return false;
    }
}

}  // namespace holvane
