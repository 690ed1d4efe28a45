/*
 * Finds a record's row by its key and builds locking, saving and moving on that search. A save
 * runs OpenRowForSave, then the caller's field writes, then PostSavedRow, with CancelLiveEdit for
 * a failure in between. MoveRow wraps the base Delete or Restore in transactions on both databases
 * and reports engine errors.
 */
#include "app/records/base/keyed_record.h"

#include "app/records/data/database_schema.h"
#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/user_notices.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

bool TKeyedRecClass::FindOnPrimary(zeltra::TZELTRATable& table, const TRecordKey& key) {
    // Set before every search, since the table is shared and may stand on another index. The table
    // stays on this index afterwards.
    table.SetIndexName("");
    return table.FindKey(key);
}

bool TKeyedRecClass::FindLiveRow() const {
    return FindOnPrimary(*LiveTable(), RowKey());
}

void TKeyedRecClass::ReadLockedBy() {
    SetLockedBy(LiveTable()->FieldByName(kLockedByField).AsString());
}

bool TKeyedRecClass::Lock(const std::string& user) {
    // The search also positions the live table on the record's row before the base method runs.
    if (FindLiveRow()) return TSQLRecClass::Lock(user);
    SetLockedBy(user);
    return true;
}

bool TKeyedRecClass::Unlock(const std::string& user) {
    if (FindLiveRow()) return TSQLRecClass::Unlock(user);
    SetLockedBy("");
    return true;
}

bool TKeyedRecClass::OpenRowForSave(const std::string& user, bool loaded, bool askWhenMissing) {
    zeltra::TZELTRATable& live = *LiveTable();
    // A new record skips the search and goes straight to the append below, without a question.
    if (loaded && FindLiveRow()) {
        if (!TSQLRecClass::Save(user)) return false;
        live.Edit();
        return true;
    }
    if (loaded && askWhenMissing) {
        if (!AskYesNo(RecordDesc() + " is missing", "The " + RecordDesc() +
                                                        " record no longer exists in the database.  Do you "
                                                        "want to re-create the record?"))
            return false;
        RecordsUi().SetBusyCursor(true);
    }
    live.Append();
    return true;
}

void TKeyedRecClass::PostSavedRow() {
    zeltra::TZELTRATable& live = *LiveTable();
    // Cleared in the same post as the record's fields, so the save and the release of the lock
    // reach the table together.
    live.FieldByName(kLockedByField).Clear();
    live.Post();
    // Reached only when Post succeeded; a throw leaves the record marked as modified.
    SetModified(false);
    RecordsUi().SetBusyCursor(false);
}

void TKeyedRecClass::CancelLiveEdit() {
    zeltra::TZELTRATable& live = *LiveTable();
    if (live.State() == dataset::TDataSetState::dsInsert || live.State() == dataset::TDataSetState::dsEdit)
        live.Cancel();
}

bool TKeyedRecClass::MoveRow(TRowMove move, const std::string& user, const TRowMoveOptions& options) {
    const bool toTwin = move == TRowMove::ToTwin;
    try {
        // Declared inside the outer try, so an engine error unwinds the guard and rolls back
        // before the warning box opens.
        TTransactionGuard guard(LiveTable()->Database(), TwinTable()->Database());
        try {
            if (!(toTwin ? TSQLRecClass::Delete(user) : TSQLRecClass::Restore(user))) return false;
        } catch (const ERecDeleteDuplicateError&) {
            if (!options.OnDuplicate) throw;
            // The handler's answer is passed on without Commit, so even when it is True the
            // transactions are rolled back.
            return options.OnDuplicate();
        } catch (const ERecRestoreDuplicateError&) {
            if (!options.OnDuplicate) throw;
            return options.OnDuplicate();
        }
        guard.Commit();
        return true;
    } catch (const zeltra::EZELTRAEngineError& error) {
        const std::string text = "The following error occurred " +
                                 std::string(toTwin ? "deleting" : "restoring") + " the " + RecordDesc() +
                                 " record: " + std::string(msg::kParagraph) + MoveErrorText(error) + ".";
        ShowRecordWarning(toTwin ? " delete error" : " restore error", text);
        // Thrown after the warning, so the user has already seen this text when the caller catches
        // it.
        if (options.RaiseEngineError) throw ERecDeleteFailedError(text);
        return false;
    }
}

std::string TKeyedRecClass::MoveErrorText(const zeltra::EZELTRAEngineError& error) const {
    return EngineErrorText(error);
}

std::string TKeyedRecClass::EngineErrorText(const zeltra::EZELTRAEngineError& error) {
    return std::to_string(error.ErrorCode) + " - " + error.what();
}

void TKeyedRecClass::ShowRecordWarning(const std::string& suffix, const std::string& text) const {
    // The two parts are joined without a separator, so the suffix must bring its own leading
    // space, as " delete error" does.
    ShowNotice(RecordDesc() + suffix, text, TNoticeKind::Warning);
}

}  // namespace holvane
