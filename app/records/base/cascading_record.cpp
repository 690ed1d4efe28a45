/*
 * Carries the save, delete and restore steps of records that have children. BeginSave leaves the
 * live table in edit or append for the caller to fill. Delete and restore share ChangeWithCascade,
 * which runs the steps before, at and after the row's own move inside one pair of transactions and
 * turns the expected errors into a warning and False.
 */
#include "app/records/base/cascading_record.h"

#include "app/records/base/key_allocation.h"
#include "app/records/record_errors.h"
#include "app/records/record_messages.h"
#include "app/records/table_state_guards.h"
#include "app/records/base/transaction_guard.h"
#include "app/records/user_notices.h"
#include "engine/components/table_component.h"
#include "engine/foundation/core/engine_error.h"
#include "platform/dataset/fields/field.h"

namespace holvane {

std::string FieldText(const zeltra::TZELTRATable& table, std::string_view field) {
    const dataset::TField& value = table.FieldByName(field);
    return value.IsNull() ? "" : value.AsString();
}

double FieldDate(const zeltra::TZELTRATable& table, std::string_view field) {
    const dataset::TField& value = table.FieldByName(field);
    return value.IsNull() ? 0 : value.AsDateTime();
}

std::string MissingRecordQuestion(const std::string& recordDesc, std::string_view opening,
                                  std::string_view gap) {
    return std::string(opening) + recordDesc + " record no longer exists in the database." +
           std::string(gap) + "Do you want to re-create the record?";
}

bool TCascadingRecClass::BeginSave(const std::string& user, const TSaveKey& key) {
    zeltra::TZELTRATable& live = *LiveTable();
    if (key.Value == 0) {
        live.Append();
        // GetNextID posts the raised counter itself, so cancelling this append later does not give
        // the number back.
        live.FieldByName(key.Field).SetAsInteger(GetNextID(key.Series));
        return true;
    }
    if (FindLiveRow()) {
        // The base check comes before Edit, so a refusal leaves no edit pending.
        if (!TSQLRecClass::Save(user)) return false;
        live.Edit();
        return true;
    }
    if (!AskYesNo(RecordDesc() + " is missing", key.MissingQuestion)) return false;
    RecordsUi().SetBusyCursor(true);
    live.Append();
    // No number is drawn from the series here: a vanished row with key 12 comes back as 12.
    live.FieldByName(key.Field).SetAsInteger(key.Value);
    return true;
}

void TCascadingRecClass::ShowSaveError(const std::string& detail) const {
    RecordsUi().SetBusyCursor(false);
    ShowRecordWarning(" save error", "The following error occurred saving the record: " + detail +
                                         std::string(msg::kParagraph) + "The record was NOT saved.");
}

bool TCascadingRecClass::DeleteWithCascade(const std::string& user, const TCascade& cascade) {
    return ChangeWithCascade(true, user, cascade);
}

bool TCascadingRecClass::RestoreWithCascade(const std::string& user, const TCascade& cascade) {
    return ChangeWithCascade(false, user, cascade);
}

bool TCascadingRecClass::ChangeWithCascade(bool toTwin, const std::string& user, const TCascade& cascade) {
    // Read before anything moves, because the handlers below need the name when the row may
    // already have left its table.
    const std::string name = cascade.Name();
    const char* caption = toTwin ? " delete error" : " restore error";
    const std::string failure = "The following error occurred " +
                                std::string(toTwin ? "deleting" : "restoring") + " the " + RecordDesc() +
                                " record: " + std::string(msg::kParagraph);
    // Locals are destroyed in reverse order, so the pending change is dealt with before the
    // transactions end. Keep this declaration first.
    TTransactionGuard transactions(LiveTable()->Database(), TwinTable()->Database());
    TPendingChangeGuard pending(toTwin ? *LiveTable() : *TwinTable());
    try {
        // A False from any of the three steps returns without Commit, which undoes the steps
        // already done, the row's own move included.
        if (!cascade.First()) return false;
        if (!(toTwin ? TSQLRecClass::Delete(user) : TSQLRecClass::Restore(user))) return false;
        if (!cascade.Children()) return false;
        transactions.Commit();
        return true;
    } catch (const ERecDeleteDuplicateError&) {
        // This does nothing unless the live table is in edit or insert, so it may be called
        // wherever the error arose.
        CancelLiveEdit();
        ShowRecordWarning(caption, "You have already deleted a " + RecordDesc() + " record for " + name +
                                       ".  This record cannot be deleted.");
    } catch (const ERecRestoreDuplicateError&) {
        ShowRecordWarning(caption,
                          "The " + name + " " + RecordDesc() +
                              " record has already been re-created.  This record can not be restored.");
    } catch (const ERecDeleteFailedError& error) {
        ShowRecordWarning(caption, failure + error.what());
    } catch (const ERecRestoreFailedError& error) {
        ShowRecordWarning(caption, failure + error.what());
    } catch (const zeltra::EZELTRAEngineError& error) {
        CancelLiveEdit();
        ShowRecordWarning(caption, failure + EngineErrorText(error) + ".");
    }
    return false;
}

}  // namespace holvane
